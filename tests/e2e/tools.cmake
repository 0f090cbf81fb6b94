# The sysop's tools: ringvett --check-config, and ringvett-db on a database the door wrote in a
# whole run against ringvett-modemsim.
foreach(case checkconfig_good checkconfig_broken checkconfig_warnings checkconfig_abuse)
  add_test(NAME e2e.tools.${case}
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/tools.py $<TARGET_FILE:ringvett>
                   none none ${case})
  set_tests_properties(e2e.tools.${case} PROPERTIES TIMEOUT 60)
endforeach()
if(TARGET ringvett-db AND TARGET ringvett-modemsim)
  foreach(case db_list_find db_release db_check_truncated)
    add_test(NAME e2e.tools.${case}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/tools.py
                     $<TARGET_FILE:ringvett> $<TARGET_FILE:ringvett-db>
                     $<TARGET_FILE:ringvett-modemsim> ${case})
    set_tests_properties(e2e.tools.${case} PROPERTIES TIMEOUT 180 LABELS wholerun)
  endforeach()
endif()
