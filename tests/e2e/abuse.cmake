# Process-level tests of the abuse protections: the real door against ringvett-modemsim
# refuses a number over its DIALLIMIT (11), ends outside CALLWINDOW (12), refuses a premium-rate
# number by NUMBERREGION through the plugin beside it (11), and turns a foreign area code into
# long distance by LDBYAREACODE (7 with NOLDCALL).
set(RV_ABUSE_CASES diallimit callwindow ldbyareacode)
if(TARGET ringvett-numbers)
  list(APPEND RV_ABUSE_CASES numberregion)
endif()
foreach(case ${RV_ABUSE_CASES})
  add_test(NAME e2e.abuse.${case}
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/abuse.py $<TARGET_FILE:ringvett>
                   $<TARGET_FILE:ringvett-modemsim> ${case})
  set_tests_properties(e2e.abuse.${case} PROPERTIES TIMEOUT 120)
endforeach()
