# The fuzz targets, each with its sources (relative to the tree's root) and the libraries it links: the one list
# that both builds read. The includer defines plx_fuzz_target(<name> SOURCES <fuzz source> <sources...>
# [LIBS <libraries...>]) and
# plx_fuzz_root: bench/fuzzing builds libFuzzer programs, cmake/plx_fuzz_replay.cmake the test configuration's
# replay programs. A target's checked-in corpus is corpus/<name>/ beside its fuzz source (the first source).

plx_fuzz_target(block_search_fuzz SOURCES
  base/signing/fuzz/block_search_fuzz.cpp base/signing/block_search.cpp base/signing/hex_text.cpp
  base/signing/signature_kinds.cpp)

plx_fuzz_target(blob_reader_fuzz SOURCES framework/serialization/fuzz/blob_reader_fuzz.cpp LIBS plx_serialization)

plx_fuzz_target(json_data_fuzz SOURCES framework/serialization/fuzz/json_data_fuzz.cpp LIBS plx_serialization)

plx_fuzz_target(package_reader_fuzz SOURCES packages/fuzz/package_reader_fuzz.cpp LIBS plx_packages)

plx_fuzz_target(archive_extractor_fuzz SOURCES packages/archive/fuzz/archive_extractor_fuzz.cpp LIBS plx_archive)

plx_fuzz_target(exe_filter_fuzz SOURCES packages/exefilter/fuzz/exe_filter_fuzz.cpp LIBS plx_exefilter)

plx_fuzz_target(diff_reader_fuzz SOURCES packages/diff/fuzz/diff_reader_fuzz.cpp LIBS plx_package_diff)

plx_fuzz_target(bspatch_fuzz SOURCES packages/diff/fuzz/bspatch_fuzz.cpp LIBS plx_package_diff)

plx_fuzz_target(messages_fuzz SOURCES messages/fuzz/messages_fuzz.cpp
  LIBS plx_messages_ipm plx_messages_submission plx_messages_events)

plx_fuzz_target(dns_message_fuzz SOURCES platform/network/fuzz/dns_message_fuzz.cpp platform/network/detail/dns_message.cpp)

plx_fuzz_target(shell_link_fuzz SOURCES platform/shell/fuzz/shell_link_fuzz.cpp LIBS plx_platform)

plx_fuzz_target(dialog_template_fuzz SOURCES platform/gui/fuzz/dialog_template_fuzz.cpp LIBS plx_platform)

plx_fuzz_target(window_frame_fuzz SOURCES platform/gui/fuzz/window_frame_fuzz.cpp platform/gui/inspection/window_frames.cpp)

plx_fuzz_target(firewall_rule_fuzz SOURCES platform/network/fuzz/firewall_rule_fuzz.cpp LIBS plx_platform)

plx_fuzz_target(url_and_hosts_fuzz SOURCES net/transport/fuzz/url_and_hosts_fuzz.cpp LIBS plx_net_transport)

plx_fuzz_target(response_header_fuzz SOURCES net/transport/fuzz/response_header_fuzz.cpp LIBS plx_net_transport)

plx_fuzz_target(routing_parameters_fuzz SOURCES routing/fuzz/routing_parameters_fuzz.cpp LIBS plx_routing)

plx_fuzz_target(full_paths_fuzz SOURCES routing/fuzz/full_paths_fuzz.cpp LIBS plx_routing)

plx_fuzz_target(enumerate_answers_fuzz SOURCES routing/fuzz/enumerate_answers_fuzz.cpp LIBS plx_routing)

plx_fuzz_target(ini_text_fuzz SOURCES base/ini/fuzz/ini_text_fuzz.cpp LIBS plx_ini)

plx_fuzz_target(install_script_fuzz SOURCES packages/fuzz/install_script_fuzz.cpp LIBS plx_packages)

plx_fuzz_target(expression_fuzz SOURCES script/fuzz/expression_fuzz.cpp LIBS plx_script)

plx_fuzz_target(symbols_fuzz SOURCES script/fuzz/symbols_fuzz.cpp LIBS plx_script)

plx_fuzz_target(condition_xml_fuzz SOURCES script/fuzz/condition_xml_fuzz.cpp LIBS plx_engine_state)

plx_fuzz_target(action_list_fuzz SOURCES script/fuzz/action_list_fuzz.cpp LIBS plx_engine_state)

plx_fuzz_target(product_definition_fuzz SOURCES engine/definitions/fuzz/product_definition_fuzz.cpp
  LIBS plx_product_definition)

plx_fuzz_target(complete_update_fuzz SOURCES engine/definitions/fuzz/complete_update_fuzz.cpp
  LIBS plx_product_definition)

plx_fuzz_target(pending_renames_fuzz SOURCES script/fuzz/pending_renames_fuzz.cpp LIBS plx_script)

plx_fuzz_target(revert_script_fuzz SOURCES script/fuzz/revert_script_fuzz.cpp LIBS plx_script)
# The revert-script store names its subkeys after the running product.
plx_add_resources(revert_script_fuzz DESCRIPTION ${plx_fuzz_root}/products/identity/tests/dorad_av.json)

plx_fuzz_target(rpc_frames_fuzz SOURCES platform/rpc/fuzz/rpc_frames_fuzz.cpp LIBS plx_platform)

plx_fuzz_target(string_binding_fuzz SOURCES platform/rpc/fuzz/string_binding_fuzz.cpp LIBS plx_platform)

plx_fuzz_target(transport_types_fuzz SOURCES routing/rpc/fuzz/transport_types_fuzz.cpp LIBS plx_rpc)

plx_fuzz_target(resend_mask_fuzz SOURCES routing/rpc/fuzz/resend_mask_fuzz.cpp LIBS plx_rpc)

plx_fuzz_target(received_message_fuzz SOURCES routing/rpc/fuzz/received_message_fuzz.cpp LIBS plx_rpc)

plx_fuzz_target(url_readers_fuzz SOURCES net/http/fuzz/url_readers_fuzz.cpp LIBS plx_net_http)

plx_fuzz_target(response_head_fuzz SOURCES platform/network/fuzz/response_head_fuzz.cpp LIBS plx_platform)

plx_fuzz_target(proxy_script_fuzz SOURCES platform/network/fuzz/proxy_script_fuzz.cpp LIBS plx_platform)

plx_fuzz_target(content_check_fuzz SOURCES net/download/fuzz/content_check_fuzz.cpp LIBS plx_download)

plx_fuzz_target(condition_kinds_fuzz SOURCES script/fuzz/condition_kinds_fuzz.cpp LIBS plx_engine_state)

plx_fuzz_target(group_order_fuzz SOURCES script/fuzz/group_order_fuzz.cpp LIBS plx_script)

plx_fuzz_target(action_kinds_fuzz SOURCES script/fuzz/action_kinds_fuzz.cpp LIBS plx_engine_state)

plx_fuzz_target(filter_list_fuzz SOURCES script/fuzz/filter_list_fuzz.cpp LIBS plx_script)

plx_fuzz_target(command_line_fuzz SOURCES engine/state/fuzz/command_line_fuzz.cpp LIBS plx_script)

plx_fuzz_target(parse_command_line_fuzz SOURCES engine/state/fuzz/parse_command_line_fuzz.cpp LIBS plx_engine_state)

plx_fuzz_target(proxy_server_text_fuzz SOURCES engine/process/fuzz/proxy_server_text_fuzz.cpp
  engine/process/proxy/proxy_server_text.cpp)

plx_fuzz_target(read_sum_file_fuzz SOURCES packages/engine/fuzz/read_sum_file_fuzz.cpp LIBS plx_pkg_engine)

plx_fuzz_target(custom_installation_ini_fuzz SOURCES engine/state/fuzz/custom_installation_ini_fuzz.cpp
  LIBS plx_engine_state)

plx_fuzz_target(cross_diff_answer_fuzz SOURCES packages/engine/fuzz/cross_diff_answer_fuzz.cpp LIBS plx_pkg_engine)

plx_fuzz_target(firefox_files_fuzz SOURCES script/fuzz/firefox_files_fuzz.cpp LIBS plx_script)

find_package(pugixml CONFIG REQUIRED)
plx_fuzz_target(version_guesses_fuzz SOURCES engine/process/fuzz/version_guesses_fuzz.cpp
  engine/process/detection/detection_guesses.cpp LIBS pugixml::pugixml)

plx_fuzz_target(settings_password_fuzz SOURCES engine/operations/fuzz/settings_password_fuzz.cpp
  engine/operations/gui/settings_password.cpp LIBS plx_crypto plx_strings plx_platform)

plx_fuzz_target(complete_update_run_fuzz SOURCES engine/operations/fuzz/complete_update_run_fuzz.cpp
  LIBS plx_operations plx_engine_process)
# The setup state names the running product.
plx_add_resources(complete_update_run_fuzz DESCRIPTION ${plx_fuzz_root}/products/identity/tests/dorad_av.json)

plx_fuzz_target(load_options_fuzz SOURCES offers/fuzz/load_options_fuzz.cpp LIBS plx_offers)
plx_fuzz_target(offers_ini_fuzz SOURCES offers/fuzz/offers_ini_fuzz.cpp LIBS plx_offers)

plx_fuzz_target(haltrun_command_fuzz SOURCES shutdownblock/fuzz/haltrun_command_fuzz.cpp
  shutdownblock/haltrun_command.cpp shutdownblock/haltrun_notify.cpp LIBS plx_platform)

plx_fuzz_target(boot_entry_identifier_fuzz SOURCES engine/operations/fuzz/boot_entry_identifier_fuzz.cpp
  engine/operations/removal/boot_entry_identifier.cpp)

plx_fuzz_target(bcdedit_arguments_fuzz SOURCES platform/boot/fuzz/bcdedit_arguments_fuzz.cpp platform/boot/boot_editor.cpp
  platform/base/wide.cpp)

plx_fuzz_target(settings_records_fuzz SOURCES framework/settings/fuzz/settings_records_fuzz.cpp
  framework/settings/src/property/protocol/records.cpp LIBS plx_serialization)

plx_fuzz_target(settings_value_json_fuzz SOURCES framework/settings/fuzz/settings_value_json_fuzz.cpp
  framework/settings/src/property/protocol/json_forms.cpp framework/settings/src/property/bus/event_payloads.cpp
  framework/settings/src/property/protocol/records.cpp LIBS plx_routing plx_serialization)

plx_fuzz_target(notification_fuzz SOURCES remote/kyrn/fuzz/notification_fuzz.cpp remote/kyrn/notification.cpp
  LIBS plx_serialization)

plx_fuzz_target(jws_fuzz SOURCES remote/kyrn/fuzz/jws_fuzz.cpp LIBS plx_kyrn plx_platform)

plx_fuzz_target(crl_cache_fuzz SOURCES remote/kyrn/fuzz/crl_cache_fuzz.cpp LIBS plx_kyrn)

plx_fuzz_target(instance_data_fuzz SOURCES remote/kyrn/fuzz/instance_data_fuzz.cpp LIBS plx_kyrn plx_platform)
plx_add_resources(instance_data_fuzz DESCRIPTION ${plx_fuzz_root}/products/identity/tests/dorad_av.json)

plx_fuzz_target(branding_tokens_fuzz SOURCES remote/kyrn/fuzz/branding_tokens_fuzz.cpp LIBS plx_kyrn plx_platform)

plx_fuzz_target(tolbin_stored_records_fuzz SOURCES telemetry/records/fuzz/tolbin_stored_records_fuzz.cpp
  LIBS plx_tolbin_records plx_telemetry_messages_startup)

plx_fuzz_target(tolbin_record_file_fuzz SOURCES telemetry/records/fuzz/tolbin_record_file_fuzz.cpp
  LIBS plx_tolbin_records plx_telemetry_messages_startup)

plx_fuzz_target(tolbin_reply_fuzz SOURCES telemetry/records/fuzz/tolbin_reply_fuzz.cpp
  LIBS plx_tolbin_records plx_telemetry_messages_startup)

plx_fuzz_target(tolbin_dump_fuzz SOURCES telemetry/records/fuzz/tolbin_dump_fuzz.cpp
  LIBS plx_tolbin_records plx_telemetry_messages_startup)

plx_fuzz_target(tolbin_fraction_fuzz SOURCES telemetry/records/fuzz/tolbin_fraction_fuzz.cpp
  LIBS plx_tolbin_records plx_telemetry_messages_startup)

plx_fuzz_target(driver_answer_fuzz SOURCES guard/drivers/fuzz/driver_answer_fuzz.cpp
  guard/drivers/selection/connection_handshake.cpp guard/drivers/io/observed_answer.cpp)

plx_fuzz_target(event_binary_fuzz SOURCES telemetry/events/fuzz/event_binary_fuzz.cpp LIBS plx_event_manager)

plx_fuzz_target(settings_key_names_fuzz SOURCES settings/product/fuzz/key_names_fuzz.cpp
  settings/product/storage/settings_key_names.cpp LIBS plx_encoding plx_strings plx_exceptions)

plx_fuzz_target(corvil_json_fuzz SOURCES remote/corvil/fuzz/corvil_json_fuzz.cpp LIBS plx_remote_config JsonCpp::JsonCpp)

plx_fuzz_target(lumic_data_fuzz SOURCES services/lumic/fuzz/lumic_data_fuzz.cpp LIBS plx_services_lumic)

plx_fuzz_target(lumic_notification_fuzz SOURCES services/lumic/fuzz/lumic_notification_fuzz.cpp LIBS plx_services_lumic)

plx_fuzz_target(nubel_message_fuzz SOURCES services/lumic/fuzz/nubel_message_fuzz.cpp LIBS plx_services_lumic)

plx_fuzz_target(exception_record_fuzz SOURCES guard/crashguard/fuzz/exception_record_fuzz.cpp LIBS plx_crashguard)

plx_fuzz_target(exclusion_list_fuzz SOURCES guard/crashguard/fuzz/exclusion_list_fuzz.cpp LIBS plx_crashguard)

plx_fuzz_target(tolbin_send_event_fuzz SOURCES telemetry/client/module/fuzz/tolbin_send_event_fuzz.cpp
  LIBS plx_tolbin_client_module plx_telemetry_messages_startup)

plx_fuzz_target(tolbin_filter_fuzz SOURCES telemetry/client/module/fuzz/tolbin_filter_fuzz.cpp
  LIBS plx_tolbin_client_module plx_telemetry_messages_startup)

plx_fuzz_target(settings_service_records_fuzz SOURCES settings/product/fuzz/service_records_fuzz.cpp
  settings/product/service/service_records.cpp LIBS plx_serialization)

plx_fuzz_target(ga4_identifiers_fuzz SOURCES telemetry/webanalytics/fuzz/ga4_identifiers_fuzz.cpp
  telemetry/webanalytics/ga4_identifiers.cpp LIBS plx_encoding plx_helpers)

plx_fuzz_target(icon_group_fuzz SOURCES platform/gui/fuzz/icon_group_fuzz.cpp platform/gui/gdi/picture_readers.cpp)

plx_fuzz_target(bitmap_fuzz SOURCES platform/gui/fuzz/bitmap_fuzz.cpp platform/gui/gdi/picture_readers.cpp)

plx_fuzz_target(settings_rpc_replies_fuzz SOURCES settings/product/fuzz/settings_rpc_replies_fuzz.cpp
  settings/product/service/settings_rpc_replies.cpp LIBS plx_platform)

plx_fuzz_target(ntp_reply_fuzz SOURCES remote/ntp/fuzz/ntp_reply_fuzz.cpp LIBS plx_ntp_time plx_platform)

plx_fuzz_target(suite_replies_fuzz SOURCES remote/kyrn/fuzz/suite_replies_fuzz.cpp LIBS plx_kyrn plx_platform)

plx_fuzz_target(submit_file_fuzz SOURCES services/submission/fuzz/submit_file_fuzz.cpp LIBS plx_submission)

plx_fuzz_target(streamback_answer_fuzz SOURCES services/submission/fuzz/streamback_answer_fuzz.cpp LIBS plx_submission)

plx_fuzz_target(settings_import_answer_fuzz SOURCES settings/product/fuzz/import_answer_fuzz.cpp
  settings/product/convert/import_answer.cpp LIBS plx_exceptions JsonCpp::JsonCpp)

plx_fuzz_target(event_id_fuzz SOURCES telemetry/tolbin/fuzz/event_id_fuzz.cpp telemetry/tolbin/event_id_parser.cpp
  LIBS plx_exceptions)
# The HTML engine's page parser and tree (platform/htmlayout/parser, tree) and its selectors.
plx_fuzz_target(html_page_tree_fuzz SOURCES platform/htmlayout/fuzz/html_page_tree_fuzz.cpp LIBS plx_htmlayout_core)
plx_fuzz_target(html_selector_fuzz SOURCES platform/htmlayout/fuzz/html_selector_fuzz.cpp LIBS plx_htmlayout_core)
# The styled tree (platform/htmlayout/styles) and the CSS-script parser.
plx_fuzz_target(html_styled_tree_fuzz SOURCES platform/htmlayout/fuzz/html_styled_tree_fuzz.cpp LIBS plx_htmlayout_core)
plx_fuzz_target(html_css_script_fuzz SOURCES platform/htmlayout/fuzz/html_css_script_fuzz.cpp LIBS plx_htmlayout_core)
# The road on to the picture: the mirror, the layout and the paint of a view (platform/htmlayout/render).
plx_fuzz_target(html_page_picture_fuzz SOURCES platform/htmlayout/fuzz/html_page_picture_fuzz.cpp LIBS plx_htmlayout_core)

# The page attribute language's condition evaluator (ui/window/attributes) on a page of the engine's own library.
plx_fuzz_target(condition_evaluator_fuzz SOURCES ui/window/attributes/fuzz/condition_evaluator_fuzz.cpp
  ui/window/attributes/conditions/conditions.cpp ui/window/attributes/element_queries.cpp LIBS plx_htmlayout_core)

plx_fuzz_target(pxhtm_command_fuzz SOURCES ui/commands/fuzz/pxhtm_command_fuzz.cpp LIBS plx_ui)

# The browser command line of the link opener (ui/browser) over arbitrary commands, URLs and profiles.
plx_fuzz_target(browser_command_fuzz SOURCES ui/browser/fuzz/browser_command_fuzz.cpp LIBS plx_ui)

# The messaging address's browser state (ui/setup/ipm) through its "p_dsp"; the key is named by the product.
plx_fuzz_target(ipm_browser_state_fuzz SOURCES ui/setup/ipm/fuzz/ipm_browser_state_fuzz.cpp LIBS plx_ui_setup)
plx_add_resources(ipm_browser_state_fuzz DESCRIPTION ${plx_fuzz_root}/products/identity/tests/dorad_av.json)

# The product UI's answer to the uninstall survey's post-survey request (ui/setup/pages/survey) through the
# result-action choice.
plx_fuzz_target(survey_result_fuzz SOURCES ui/setup/pages/survey/fuzz/survey_result_fuzz.cpp
  ui/setup/pages/survey/survey_result.cpp LIBS JsonCpp::JsonCpp)
