# The fuzz targets, each with its sources (relative to the tree's root) and the libraries it links: the one list
# that both builds read. The includer defines plx_fuzz_target(<name> SOURCES <fuzz source> <sources...>) and
# plx_fuzz_root: bench/fuzzing builds libFuzzer programs, cmake/plx_fuzz_replay.cmake the test configuration's
# replay programs. A target's checked-in corpus is corpus/<name>/ beside its fuzz source (the first source).

plx_fuzz_target(block_search_fuzz SOURCES
  base/signing/fuzz/block_search_fuzz.cpp base/signing/block_search.cpp base/signing/hex_text.cpp
  base/signing/signature_kinds.cpp)

plx_fuzz_target(blob_reader_fuzz SOURCES framework/serialization/fuzz/blob_reader_fuzz.cpp)
target_link_libraries(blob_reader_fuzz PRIVATE plx_serialization)

plx_fuzz_target(json_data_fuzz SOURCES framework/serialization/fuzz/json_data_fuzz.cpp)
target_link_libraries(json_data_fuzz PRIVATE plx_serialization)

plx_fuzz_target(package_reader_fuzz SOURCES packages/fuzz/package_reader_fuzz.cpp)
target_link_libraries(package_reader_fuzz PRIVATE plx_packages)

plx_fuzz_target(archive_extractor_fuzz SOURCES packages/archive/fuzz/archive_extractor_fuzz.cpp)
target_link_libraries(archive_extractor_fuzz PRIVATE plx_archive)

plx_fuzz_target(exe_filter_fuzz SOURCES packages/exefilter/fuzz/exe_filter_fuzz.cpp)
target_link_libraries(exe_filter_fuzz PRIVATE plx_exefilter)

plx_fuzz_target(diff_reader_fuzz SOURCES packages/diff/fuzz/diff_reader_fuzz.cpp)
target_link_libraries(diff_reader_fuzz PRIVATE plx_package_diff)

plx_fuzz_target(bspatch_fuzz SOURCES packages/diff/fuzz/bspatch_fuzz.cpp)
target_link_libraries(bspatch_fuzz PRIVATE plx_package_diff)

plx_fuzz_target(messages_fuzz SOURCES messages/fuzz/messages_fuzz.cpp)
target_link_libraries(messages_fuzz PRIVATE plx_messages_ipm plx_messages_submission plx_messages_events)

plx_fuzz_target(dns_message_fuzz SOURCES platform/fuzz/dns_message_fuzz.cpp platform/detail/dns_message.cpp)

plx_fuzz_target(shell_link_fuzz SOURCES platform/fuzz/shell_link_fuzz.cpp)
target_link_libraries(shell_link_fuzz PRIVATE plx_platform)

plx_fuzz_target(firewall_rule_fuzz SOURCES platform/fuzz/firewall_rule_fuzz.cpp)
target_link_libraries(firewall_rule_fuzz PRIVATE plx_platform)

plx_fuzz_target(url_and_hosts_fuzz SOURCES net/transport/fuzz/url_and_hosts_fuzz.cpp)
target_link_libraries(url_and_hosts_fuzz PRIVATE plx_net_transport)

plx_fuzz_target(response_header_fuzz SOURCES net/transport/fuzz/response_header_fuzz.cpp)
target_link_libraries(response_header_fuzz PRIVATE plx_net_transport)

plx_fuzz_target(routing_parameters_fuzz SOURCES routing/fuzz/routing_parameters_fuzz.cpp)
target_link_libraries(routing_parameters_fuzz PRIVATE plx_routing)

plx_fuzz_target(full_paths_fuzz SOURCES routing/fuzz/full_paths_fuzz.cpp)
target_link_libraries(full_paths_fuzz PRIVATE plx_routing)

plx_fuzz_target(enumerate_answers_fuzz SOURCES routing/fuzz/enumerate_answers_fuzz.cpp)
target_link_libraries(enumerate_answers_fuzz PRIVATE plx_routing)

plx_fuzz_target(ini_text_fuzz SOURCES base/ini/fuzz/ini_text_fuzz.cpp)
target_link_libraries(ini_text_fuzz PRIVATE plx_ini)

plx_fuzz_target(install_script_fuzz SOURCES packages/fuzz/install_script_fuzz.cpp)
target_link_libraries(install_script_fuzz PRIVATE plx_packages)

plx_fuzz_target(expression_fuzz SOURCES script/fuzz/expression_fuzz.cpp)
target_link_libraries(expression_fuzz PRIVATE plx_script)

plx_fuzz_target(symbols_fuzz SOURCES script/fuzz/symbols_fuzz.cpp)
target_link_libraries(symbols_fuzz PRIVATE plx_script)

plx_fuzz_target(condition_xml_fuzz SOURCES script/fuzz/condition_xml_fuzz.cpp)
target_link_libraries(condition_xml_fuzz PRIVATE plx_engine_state)

plx_fuzz_target(action_list_fuzz SOURCES script/fuzz/action_list_fuzz.cpp)
target_link_libraries(action_list_fuzz PRIVATE plx_engine_state)

plx_fuzz_target(product_definition_fuzz SOURCES engine/definitions/fuzz/product_definition_fuzz.cpp)
target_link_libraries(product_definition_fuzz PRIVATE plx_product_definition)

plx_fuzz_target(complete_update_fuzz SOURCES engine/definitions/fuzz/complete_update_fuzz.cpp)
target_link_libraries(complete_update_fuzz PRIVATE plx_product_definition)

plx_fuzz_target(pending_renames_fuzz SOURCES script/fuzz/pending_renames_fuzz.cpp)
target_link_libraries(pending_renames_fuzz PRIVATE plx_script)

plx_fuzz_target(revert_script_fuzz SOURCES script/fuzz/revert_script_fuzz.cpp)
target_link_libraries(revert_script_fuzz PRIVATE plx_script)
# The revert-script store names its subkeys after the running product.
plx_add_resources(revert_script_fuzz DESCRIPTION ${plx_fuzz_root}/products/identity/tests/dorad_av.json)

plx_fuzz_target(rpc_frames_fuzz SOURCES platform/fuzz/rpc_frames_fuzz.cpp)
target_link_libraries(rpc_frames_fuzz PRIVATE plx_platform)

plx_fuzz_target(string_binding_fuzz SOURCES platform/fuzz/string_binding_fuzz.cpp)
target_link_libraries(string_binding_fuzz PRIVATE plx_platform)

plx_fuzz_target(transport_types_fuzz SOURCES routing/rpc/fuzz/transport_types_fuzz.cpp)
target_link_libraries(transport_types_fuzz PRIVATE plx_rpc)

plx_fuzz_target(resend_mask_fuzz SOURCES routing/rpc/fuzz/resend_mask_fuzz.cpp)
target_link_libraries(resend_mask_fuzz PRIVATE plx_rpc)

plx_fuzz_target(received_message_fuzz SOURCES routing/rpc/fuzz/received_message_fuzz.cpp)
target_link_libraries(received_message_fuzz PRIVATE plx_rpc)

plx_fuzz_target(url_readers_fuzz SOURCES net/http/fuzz/url_readers_fuzz.cpp)
target_link_libraries(url_readers_fuzz PRIVATE plx_net_http)

plx_fuzz_target(response_head_fuzz SOURCES platform/fuzz/response_head_fuzz.cpp)
target_link_libraries(response_head_fuzz PRIVATE plx_platform)

plx_fuzz_target(proxy_script_fuzz SOURCES platform/fuzz/proxy_script_fuzz.cpp)
target_link_libraries(proxy_script_fuzz PRIVATE plx_platform)

plx_fuzz_target(content_check_fuzz SOURCES net/download/fuzz/content_check_fuzz.cpp)
target_link_libraries(content_check_fuzz PRIVATE plx_download)

plx_fuzz_target(condition_kinds_fuzz SOURCES script/fuzz/condition_kinds_fuzz.cpp)
target_link_libraries(condition_kinds_fuzz PRIVATE plx_engine_state)

plx_fuzz_target(group_order_fuzz SOURCES script/fuzz/group_order_fuzz.cpp)
target_link_libraries(group_order_fuzz PRIVATE plx_script)

plx_fuzz_target(action_kinds_fuzz SOURCES script/fuzz/action_kinds_fuzz.cpp)
target_link_libraries(action_kinds_fuzz PRIVATE plx_engine_state)

plx_fuzz_target(filter_list_fuzz SOURCES script/fuzz/filter_list_fuzz.cpp)
target_link_libraries(filter_list_fuzz PRIVATE plx_script)

plx_fuzz_target(command_line_fuzz SOURCES engine/state/fuzz/command_line_fuzz.cpp)
target_link_libraries(command_line_fuzz PRIVATE plx_script)

plx_fuzz_target(parse_command_line_fuzz SOURCES engine/state/fuzz/parse_command_line_fuzz.cpp)
target_link_libraries(parse_command_line_fuzz PRIVATE plx_engine_state)

plx_fuzz_target(proxy_server_text_fuzz SOURCES engine/process/fuzz/proxy_server_text_fuzz.cpp
  engine/process/proxy_server_text.cpp)

plx_fuzz_target(read_sum_file_fuzz SOURCES packages/engine/fuzz/read_sum_file_fuzz.cpp)
target_link_libraries(read_sum_file_fuzz PRIVATE plx_pkg_engine)

plx_fuzz_target(custom_installation_ini_fuzz SOURCES engine/state/fuzz/custom_installation_ini_fuzz.cpp)
target_link_libraries(custom_installation_ini_fuzz PRIVATE plx_engine_state)

plx_fuzz_target(cross_diff_answer_fuzz SOURCES packages/engine/fuzz/cross_diff_answer_fuzz.cpp)
target_link_libraries(cross_diff_answer_fuzz PRIVATE plx_pkg_engine)

plx_fuzz_target(firefox_files_fuzz SOURCES script/fuzz/firefox_files_fuzz.cpp)
target_link_libraries(firefox_files_fuzz PRIVATE plx_script)

find_package(pugixml CONFIG REQUIRED)
plx_fuzz_target(version_guesses_fuzz SOURCES engine/process/fuzz/version_guesses_fuzz.cpp
  engine/process/detection_guesses.cpp)
target_link_libraries(version_guesses_fuzz PRIVATE pugixml::pugixml)

plx_fuzz_target(settings_password_fuzz SOURCES engine/operations/fuzz/settings_password_fuzz.cpp
  engine/operations/settings_password.cpp)
target_link_libraries(settings_password_fuzz PRIVATE plx_crypto plx_strings plx_platform)

plx_fuzz_target(complete_update_run_fuzz SOURCES engine/operations/fuzz/complete_update_run_fuzz.cpp)
target_link_libraries(complete_update_run_fuzz PRIVATE plx_operations plx_engine_process)
# The setup state names the running product.
plx_add_resources(complete_update_run_fuzz DESCRIPTION ${plx_fuzz_root}/products/identity/tests/dorad_av.json)

plx_fuzz_target(load_options_fuzz SOURCES offers/fuzz/load_options_fuzz.cpp)
target_link_libraries(load_options_fuzz PRIVATE plx_offers)

plx_fuzz_target(haltrun_command_fuzz SOURCES shutdownblock/fuzz/haltrun_command_fuzz.cpp
  shutdownblock/haltrun_command.cpp shutdownblock/haltrun_notify.cpp)
target_link_libraries(haltrun_command_fuzz PRIVATE plx_platform)

plx_fuzz_target(boot_entry_identifier_fuzz SOURCES engine/operations/fuzz/boot_entry_identifier_fuzz.cpp
  engine/operations/boot_entry_identifier.cpp)

plx_fuzz_target(bcdedit_arguments_fuzz SOURCES platform/fuzz/bcdedit_arguments_fuzz.cpp platform/boot_editor.cpp
  platform/wide.cpp)

plx_fuzz_target(settings_records_fuzz SOURCES framework/settings/fuzz/settings_records_fuzz.cpp
  framework/settings/src/property/protocol/records.cpp)
target_link_libraries(settings_records_fuzz PRIVATE plx_serialization)

plx_fuzz_target(settings_value_json_fuzz SOURCES framework/settings/fuzz/settings_value_json_fuzz.cpp
  framework/settings/src/property/protocol/json_forms.cpp framework/settings/src/property/event_payloads.cpp
  framework/settings/src/property/protocol/records.cpp)
target_link_libraries(settings_value_json_fuzz PRIVATE plx_routing plx_serialization)
