# The README's demo, as a newcomer runs it but without a terminal: it must end validated.
if(TARGET ringvett-modemsim)
  add_test(NAME e2e.demo
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/demo.py
                   $<TARGET_FILE:ringvett> $<TARGET_FILE:ringvett-modemsim> --test)
  set_tests_properties(e2e.demo PROPERTIES TIMEOUT 180 LABELS wholerun)
endif()
# ./demo sms: the telnet caller verified by a text message (NUMBERREGION needs the plugin).
if(TARGET ringvett-modemsim AND TARGET ringvett-numbers)
  add_test(NAME e2e.demo_sms
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/demo.py
                   $<TARGET_FILE:ringvett> $<TARGET_FILE:ringvett-modemsim> --sms --test)
  set_tests_properties(e2e.demo_sms PROPERTIES TIMEOUT 180 LABELS wholerun)
endif()
# A FAULT the demo does not know: the usage with every fault, not a traceback, and nothing built.
add_test(NAME e2e.demo_usage COMMAND bash ${PROJECT_SOURCE_DIR}/demo sms bogus)
add_test(NAME e2e.demo_usage_script
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/demo.py
                 $<TARGET_FILE:ringvett> none --sms bogus)
set_tests_properties(e2e.demo_usage e2e.demo_usage_script PROPERTIES TIMEOUT 30
  PASS_REGULAR_EXPRESSION
  "usage: [^\n]*\\[(--)?sms \\[FAULT\\]\\][^\n]*\n  FAULT of the GSM modem: cms-error no-sim pin not-registered roaming slow no-answer\n$")
