# Whole runs of the real door against ringvett-modemsim, one CTest test per scenario so that
# they run side by side; wholerun.py holds the table and lists it.
execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wholerun.py --list
                OUTPUT_VARIABLE RV_WHOLERUN_LIST RESULT_VARIABLE RV_WHOLERUN_RC)
if(NOT RV_WHOLERUN_RC EQUAL 0)
  message(FATAL_ERROR "tests/e2e/wholerun.py --list failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wholerun.py)
string(REPLACE "\n" ";" RV_WHOLERUN_LIST "${RV_WHOLERUN_LIST}")
foreach(line ${RV_WHOLERUN_LIST})
  string(REPLACE " " ";" fields "${line}")
  list(GET fields 0 name)
  list(GET fields 1 kind)
  if(kind STREQUAL "modem" AND NOT TARGET ringvett-modemsim)
    continue()
  endif()
  if(TARGET ringvett-modemsim)
    set(sim $<TARGET_FILE:ringvett-modemsim>)
  else()
    set(sim none)
  endif()
  add_test(NAME e2e.wholerun.${name}
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wholerun.py
                   $<TARGET_FILE:ringvett> ${sim} ${name})
  set_tests_properties(e2e.wholerun.${name} PROPERTIES TIMEOUT 180 LABELS wholerun)
endforeach()

# The README's demo, as a newcomer runs it but without a terminal: it must end validated.
if(TARGET ringvett-modemsim)
  add_test(NAME e2e.demo
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/demo.py
                   $<TARGET_FILE:ringvett> $<TARGET_FILE:ringvett-modemsim> --test)
  set_tests_properties(e2e.demo PROPERTIES TIMEOUT 180 LABELS wholerun)
endif()

# The sysop's rehearsal: ringvett-modemsim --caller on a terminal of its own, a person there
# playing the caller through a whole validation, and hanging up; and the README's rehearsal of
# tools/ringvett-modemsim/demo.
if(TARGET ringvett-modemsim)
  foreach(case validated0 hangup9 folder0)
    add_test(NAME e2e.rehearsal.${case}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/rehearsal.py
                     $<TARGET_FILE:ringvett> $<TARGET_FILE:ringvett-modemsim> ${case})
    set_tests_properties(e2e.rehearsal.${case} PROPERTIES TIMEOUT 120 LABELS wholerun)
  endforeach()
endif()
