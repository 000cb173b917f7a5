/* The order of rk's code in memory. The system maps a program's code into memory 64 KiB at a
   time around each page it runs, so a run takes in every block of 64 KiB that holds some code
   it runs, however little. The code that an ordinary translation runs stays together in .text,
   next to the start-up code; the code that it does not run goes after it, in .text.seldom: the
   layout import, the file form, the preview and the check of rk --check, the other systems'
   export options, the records without line ends, the date fields, the binary numbers, the
   JSON Lines, --schema, --split, the fatal messages and the other paths of failures (the
   compiler's .text.unlikely; the throwing, unwinding and catching of the C++ runtime and its
   demangler). A file named here that starts to be run on every translation costs memory, not
   correctness. Used with the default script of the GNU linker (an INSERT script). */

SECTIONS
{
  /* The static constructors and destructors of every file run in every run, those of the files
     below too. */
  .text.boot :
  {
    *(.text.startup .text.startup.* .text.__tcf_*)
  }
}
INSERT BEFORE .text;

SECTIONS
{
  .text.seldom :
  {
    /* First, next to .text, in the block of 64 KiB that its end takes in anyway: the question
       that each run asks of the records without line ends (whether the layout suits them),
       and the layout import, of which each run asks what kind of instruction-file a name
       gives. */
    *librk_translate.a:framed_records.cpp.o(.text._Z15framing_problem*)
    *librk_instructions.a:layout_import.cpp.o(.text .text.*)
    *librk_translate.a:framed_records.cpp.o(.text .text.*)
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
    *libstdc++.a:cp-demangle.o(.text .text.*)
    *libgcc_eh.a:unwind-dw2.o(.text .text.*)
    *libgcc_eh.a:unwind-dw2-fde-dip.o(.text .text.*)
    *libstdc++.a:eh_personality.o(.text .text.*)
    *libstdc++.a:eh_throw.o(.text .text.*)
    *libstdc++.a:class_type_info.o(.text .text.*)
    *libstdc++.a:si_class_type_info.o(.text .text.*)
    *libstdc++.a:stdexcept.o(.text .text.*)
    *libstdc++.a:cow-stdexcept.o(.text .text.*)
    *libstdc++.a:functexcept.o(.text .text.*)
    *libstdc++.a:vterminate.o(.text .text.*)
    *libstdc++.a:snprintf_lite.o(.text .text.*)
    *librk_translate.a:preview.cpp.o(.text .text.*)
    *librk_translate.a:check.cpp.o(.text .text.*)
    *librk_translate.a:numeric_form.cpp.o(.text .text.*)
    *librk_translate.a:numeric.cpp.o(.text .text.*)
    *librk_translate.a:export_fields.cpp.o(.text .text.*)
    *librk_translate.a:date_field.cpp.o(.text .text.*)
    *librk_translate.a:binary_numbers.cpp.o(.text .text.*)
    *librk_translate.a:json_text.cpp.o(.text .text.*)
    *librk_translate.a:json_record.cpp.o(.text .text.*)
    *librk_instructions.a:date_pattern.cpp.o(.text .text.*)
    *librk_textio.a:printer.cpp.o(.text .text.*)
    *librk_textio.a:record_source.cpp.o(.text .text.*)
    *librk_form.a:file_form.cpp.o(.text .text.*)
    *librk_form.a:cp437.cpp.o(.text .text.*)
    *librk_form.a:keys.cpp.o(.text .text.*)
    *librk_form.a:field_editor.cpp.o(.text .text.*)
    *librk_kernels.a:number_grammar.cpp.o(.text .text.*)
    *librk_kernels.a:scalar.cpp.o(.text .text.*)
    *librk_driver.a:split.cpp.o(.text .text.*)
    *librk_driver.a:report.cpp.o(.text .text.*)
    *librk_driver.a:export_options.cpp.o(.text .text.*)
    *librk_driver.a:schema.cpp.o(.text .text.*)
  }
}
INSERT AFTER .fini;
