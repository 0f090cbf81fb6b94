# Faults the real door survives during a call against ringvett-modemsim (tests/faults/faults.py):
# SIGTERM and SIGHUP at a prompt and while dialling, the network port's peer gone mid-call, and
# several nodes sharing one log, database and bad-number file at once.
if(TARGET ringvett-modemsim)
  foreach(case sigterm_at_menu sighup_at_menu ignored_hangup_stays_ignored sigterm_while_dialing
               second_signal_ends_at_once peer_closes_mid_call several_nodes)
    add_test(NAME e2e.faults.${case}
             COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/faults/faults.py $<TARGET_FILE:ringvett>
                     $<TARGET_FILE:ringvett-modemsim> ${case})
    set_tests_properties(e2e.faults.${case} PROPERTIES TIMEOUT 90)
  endforeach()
endif()
