# Process-level tests of the door's own ends: the command line (13), a missing configuration or
# EXITINFO.BBS (1) and a missing SYSOPNAME (3).
foreach(case args13 noconfig1 upperword1 nosysop3 flagexitinfo1 exitinfo1 unreadableflag3)
  add_test(NAME e2e.core.${case}
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/core.py $<TARGET_FILE:ringvett> ${case})
  set_tests_properties(e2e.core.${case} PROPERTIES TIMEOUT 60)
endforeach()
