# Process-level tests of the real door on real ports: the network port against
# ringvett-modemsim, an inherited line, and a device that is not there (a network port where
# nothing listens, and DEVICE NONE for a remote caller, are whole runs: wholerun.cmake); a
# server that refuses its port, and the sysop's terminal hanging up.
foreach(case greeting8 lostcarrier9 inherited9 nodevice6 validated0 scriptcheck2 tailsent0
        refused6 termhangup8 termhanguplocal9)
  add_test(NAME e2e.hostport.${case}
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/hostport.py $<TARGET_FILE:ringvett>
                   $<TARGET_FILE:ringvett-modemsim> ${case})
  set_tests_properties(e2e.hostport.${case} PROPERTIES TIMEOUT 120)
endforeach()
