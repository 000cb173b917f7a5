#pragma once
void run_file_form();
