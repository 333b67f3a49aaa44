# Every fuzz target, one line each: its name, the directory of its source and
# corpus, and the product sources that it exercises. Read by the fuzz build
# (fuzz/CMakeLists.txt) and by the main build, which replays each corpus.
zw_fuzz_target(archive_directory shellext/fuzz shellext/archive_directory.cpp)
zw_fuzz_target(item_id shellext/fuzz shellext/item_id_bytes.cpp)
zw_fuzz_target(entry_name shellext/fuzz shellext/entry_name.cpp)
zw_fuzz_target(drop_data shellext/fuzz shellext/drop_data.cpp)
zw_fuzz_target(view_state shellext/fuzz shellext/view_state.cpp)
zw_fuzz_target(field_codec signing/fuzz signing/src/field_codec.cpp)
zw_fuzz_target(certificate signing/fuzz signing/src/field_codec.cpp signing/src/certificate_format.cpp
  INCLUDES signing/include)
zw_fuzz_target(trailer signing/fuzz signing/src/field_codec.cpp signing/src/certificate_format.cpp
  signing/src/trailer_format.cpp INCLUDES signing/include)
zw_fuzz_target(type_descriptor numratypes/fuzz numratypes/type_descriptor.cpp)
zw_fuzz_target(host_array numratypes/fuzz INCLUDES numratypes binding)
zw_fuzz_target(qxsdu_command setup/qxsdu/fuzz setup/qxsdu/qxsdu_command.cpp)
zw_fuzz_target(site_root_script setup/siteroot/fuzz setup/siteroot/site_root_script.cpp)
zw_fuzz_target(usb_ids setup/devsweep/fuzz setup/devsweep/usb_ids.cpp)
zw_fuzz_target(item_list lowlevel/fuzz lowlevel/fuzz/limited_heap.cpp lowlevel/toolbox_handles.cpp
  lowlevel/toolbox_itemlist.cpp lowlevel/toolbox_sort.cpp)
zw_fuzz_target(toolbox_sort lowlevel/fuzz lowlevel/fuzz/limited_heap.cpp lowlevel/toolbox_handles.cpp
  lowlevel/toolbox_itemlist.cpp lowlevel/toolbox_sort.cpp)
zw_fuzz_target(event_queue vxi/fuzz vxi/event_queue.cpp vxi/poll.cpp vxi/host_data.cpp vxi/error_cluster.cpp
  vxi/fuzz/native_engine.cpp vxi/fuzz/native_locks.cpp vxi/fuzz/native_library.cpp INCLUDES binding)
zw_fuzz_target(host_data vxi/fuzz vxi/host_data.cpp vxi/error_cluster.cpp vxi/fuzz/native_engine.cpp
  INCLUDES binding)
zw_fuzz_target(value_bytes storage/fuzz storage/module/ValueBytes.cpp storage/module/ValueTypes.cpp
  INCLUDES storage/interface storage/qx/vrk/osdep)
