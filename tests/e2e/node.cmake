# The node wrapper of the examples as a board calls it (every errorlevel mapped, the board's
# standard input and SIGTERM passed on, a validated call against ringvett-modemsim) and the
# logrotate example on a node's log.
if(TARGET ringvett-modemsim)
  foreach(case mapping validated terminated logrotate)
    add_test(NAME e2e.node.${case}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/node.py
                     $<TARGET_FILE:ringvett> $<TARGET_FILE:ringvett-modemsim> ${case})
    set_tests_properties(e2e.node.${case} PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
  endforeach()
endif()
