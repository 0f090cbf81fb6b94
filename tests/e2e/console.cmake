# The local console in a real terminal: tmux runs ringvett at 80 x 25 and capture-pane reads the
# screen back (the frame, the keyboard, F1 and F2 at a local log-on and in a remote call against
# ringvett-modemsim, a small terminal, the terminal restored, the last words left on it).
foreach(case frame shell keys_elsewhere chat_local small killed last_words_arguments last_words_configuration
             last_words_abort remote_frame remote_chat remote_shell)
  add_test(NAME e2e.console.${case}
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/console.py $<TARGET_FILE:ringvett>
                   $<TARGET_FILE:ringvett-modemsim> ${case})
  set_tests_properties(e2e.console.${case} PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
endforeach()
