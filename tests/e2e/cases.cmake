# The process tests of the real binaries: one CTest test per case that each script lists
# (rv_process_tests, tests/CMakeLists.txt), so that they run side by side.
if(TARGET ringvett-modemsim)
  set(sim $<TARGET_FILE:ringvett-modemsim>)
else()
  set(sim none)
endif()
set(door $<TARGET_FILE:ringvett>)
if(TARGET ringvett-db)
  set(db $<TARGET_FILE:ringvett-db>)
else()
  set(db none)
endif()

# The door's own ends: a missing configuration, EXITINFO.BBS or SYSOPNAME, the options.
rv_process_tests(e2e.core e2e/core.py TIMEOUT 60 ARGS ${door})
# Whole runs against ringvett-modemsim, one for each errorlevel and more.
rv_process_tests(e2e.wholerun e2e/wholerun.py TIMEOUT 180 ARGS ${door} ${sim})
# A whole call over RFC 2217, validated and not.
rv_process_tests(e2e.callback e2e/callback.py TIMEOUT 120 ARGS ${door} ${sim})
# The screening: a barred number, a recorded number typed another way.
rv_process_tests(e2e.screening e2e/screening.py TIMEOUT 120 ARGS ${door} ${sim})
# The abuse protections: DIALLIMIT, CALLWINDOW, NUMBERREGION through the plugin, LDBYAREACODE.
rv_process_tests(e2e.abuse e2e/abuse.py TIMEOUT 120 ARGS ${door} ${sim})
# The code by text message: the GSM modem of ringvett-modemsim, a caller on a modem line and one
# on a network connection (fd:3), a refused callback there, a message the network refuses, the
# GSM modem's other faults, SMSDEVICE naming no serial line or the caller's line, a crash, a new
# code asked for with R; four nodes at once through one GSM modem that takes one connection at a
# time, its port held by another program for a while, a node killed in its turn.
rv_process_tests(e2e.sms e2e/sms.py TIMEOUT 120 ARGS ${door} ${sim})
# A telnet caller flooding the menu with wrong answers: ended as an abort within
# ten pauses, on a few per cent of a core (the time and CPU printed).
rv_process_tests(e2e.flood e2e/flood.py TIMEOUT 90 ARGS ${door} ${sim})
# The real ports: the network port, an inherited line, a missing device, the terminal gone.
rv_process_tests(e2e.hostport e2e/hostport.py TIMEOUT 120 ARGS ${door} ${sim})
# A serial device with modem lines: a pty given DTR and carrier by rv_modem_lines.
rv_process_tests(e2e.serialline e2e/serialline.py TIMEOUT 120 ARGS ${door}
                 $<TARGET_FILE:rv_modem_lines>)
# The local console in a real terminal (tmux; skipped without it).
rv_process_tests(e2e.console e2e/console.py TIMEOUT 60 SKIP_RETURN_CODE 77 ARGS ${door} ${sim})
# Signals, a vanished peer, several nodes sharing their files.
rv_process_tests(e2e.faults faults/faults.py TIMEOUT 90 ARGS ${door} ${sim})
# The sysop's tools: --check-config (the run as nobody skipped when not root) and ringvett-db.
rv_process_tests(e2e.tools e2e/tools.py TIMEOUT 180 SKIP_RETURN_CODE 77 ARGS ${door} ${db} ${sim})
# The node wrapper of the examples as a board calls it (every errorlevel mapped, the board's
# standard input and SIGTERM passed on, a validated call) and the logrotate example (skipped
# without logrotate).
rv_process_tests(e2e.node e2e/node.py TIMEOUT 180 SKIP_RETURN_CODE 77 ARGS ${door} ${sim})
# ringvett-exitinfo: the record it makes, what show prints, what it refuses.
rv_process_tests(e2e.exitinfo e2e/exitinfo.py TIMEOUT 60 ARGS $<TARGET_FILE:ringvett-exitinfo>)
# The sysop's rehearsal with ringvett-modemsim --caller on a terminal of its own, and the
# README's rehearsal of examples/rehearsal with the installed programs.
rv_process_tests(e2e.rehearsal e2e/rehearsal.py TIMEOUT 120 ARGS ${door} ${sim}
                 $<TARGET_FILE:ringvett-exitinfo>)
# The numbers rung and the verdicts kept: one line by two names, racing nodes, six nodes
# validated at once on a database of 300,000 records (some 20 s), a long attempts file, a
# number's dial behind 5 MiB of its window, a silent validated caller, doors killed at the
# verdict, a full file system.
rv_process_tests(e2e.ledger e2e/ledger.py TIMEOUT 300 ARGS ${door} ${sim}
                 $<TARGET_FILE:rv_full_disk>)
# Boards outside North America (the examples gb-node and de-node) with the real number plugin:
# local and long-distance numbers, the + form of a recorded number, a number abroad, a GB mobile
# by text; a North American number typed with the international prefix kept as its key.
rv_process_tests(e2e.region e2e/region.py TIMEOUT 120 ARGS ${door} ${sim} ${db})
