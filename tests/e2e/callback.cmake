# Process-level tests of a whole call: the real ringvett against ringvett-modemsim over
# RFC 2217, ending VALIDATED (0) and NOT VALIDATED (2).
foreach(case validated not_validated)
  add_test(NAME e2e.callback.${case}
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/callback.py $<TARGET_FILE:ringvett>
                   $<TARGET_FILE:ringvett-modemsim> ${case})
  set_tests_properties(e2e.callback.${case} PROPERTIES TIMEOUT 120)
endforeach()
