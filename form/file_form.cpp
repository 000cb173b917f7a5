#include "form/file_form.h"

#include "driver/fatal.h"
void run_file_form() {
    fatal_error(11, nullptr);
}
