# Process-level tests of the door's own ends: a missing configuration or EXITINFO.BBS (1) and a
# missing SYSOPNAME (3); --help and --version, and a configuration file of such a name. The
# command line (13) and the other missing files are whole runs (wholerun.cmake).
foreach(case noconfig1 nosysop3 exitinfo1 unreadableflag3 options0 optionfile3)
  add_test(NAME e2e.core.${case}
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/core.py $<TARGET_FILE:ringvett> ${case})
  set_tests_properties(e2e.core.${case} PROPERTIES TIMEOUT 60)
endforeach()
