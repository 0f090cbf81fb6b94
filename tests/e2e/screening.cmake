# Process-level tests of the screening: the real door against ringvett-modemsim refuses a
# barred number (11), and a number it validated once is refused when typed another way on the
# next run (4). A number already in the database is a whole run (wholerun.cmake).
foreach(case barred11 recordedthendupe)
  add_test(NAME e2e.screening.${case}
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/screening.py $<TARGET_FILE:ringvett>
                   $<TARGET_FILE:ringvett-modemsim> ${case})
  set_tests_properties(e2e.screening.${case} PROPERTIES TIMEOUT 120)
endforeach()
