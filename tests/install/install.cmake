# What a sysop installs: `cmake --install` into a scratch DESTDIR (files, the installed
# programs, the example nodes), the manual pages rendered without warnings, and the README's
# errorlevels against the manual's. The Debian packages are built and checked by
# tests/install/package.py, which the test command runs on a clone.
string(REPLACE ";" "," RV_INSTALLED_PROGRAMS "${RV_PROGRAMS}")
foreach(case files manpages readme)
  add_test(NAME install.${case}
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/install/install.py
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}
                   ${RV_INSTALLED_PROGRAMS} ${case})
  set_tests_properties(install.${case} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()
# The README's wiring of two nodes from nothing (users, group, folders, wrapper, log rotation),
# run as written in a mount namespace with a scratch /etc, /home and /srv (root only).
add_test(NAME install.wiring
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/install/wiring.py
                 ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(install.wiring PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
