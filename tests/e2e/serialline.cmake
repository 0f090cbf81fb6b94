# Process-level tests of the real door on a serial device with modem lines: a pty given DTR
# and carrier detect by the preloaded rv_modem_lines library.
foreach(case validated0 lostprompt9 unplugged9)
  add_test(NAME e2e.serialline.${case}
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/serialline.py $<TARGET_FILE:ringvett>
                   $<TARGET_FILE:rv_modem_lines> ${case})
  set_tests_properties(e2e.serialline.${case} PROPERTIES TIMEOUT 120)
endforeach()
