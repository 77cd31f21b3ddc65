#pragma once
// One call that forgets the process-wide state of every module, as in a new process: the
// programs' modules first, then the CAM library's, the system library's and the platform's,
// so that a module is reset before the ones it works on (a store closes its record units and
// releases its lock before the record files and the locks are reset).
//
// Header-only, with each reset declared weak here: a test program calls the resets of the
// modules it links and skips, at run time, those of the layers above it, which it neither
// links nor needs, so the kit stays below every layer. The exit handlers registered so far
// stay: they are the process's own way out, and a module registers its handler once whatever
// it forgot.

#define KVN_WEAK_RESET(ns, name)     \
  namespace ns {                     \
  void name() __attribute__((weak)); \
  }
KVN_WEAK_RESET(utils, reset_progress)
KVN_WEAK_RESET(bandraster, reset_curve_sampler)
KVN_WEAK_RESET(bandraster, reset_entity_reader)
KVN_WEAK_RESET(bandraster, reset_current_curve)
KVN_WEAK_RESET(bandraster, reset_entity_store)
KVN_WEAK_RESET(bandraster, reset_surface_eval)
KVN_WEAK_RESET(bandraster, reset_tagged_records)
KVN_WEAK_RESET(drillcycle, reset_move_files)
KVN_WEAK_RESET(drillcycle, reset_tool_drops)
KVN_WEAK_RESET(drillcycle, reset_kernel)
KVN_WEAK_RESET(drillcycle, reset_base_drop)
KVN_WEAK_RESET(drillcycle, reset_base_window)
KVN_WEAK_RESET(drillcycle, reset_dynamic_arrays)
KVN_WEAK_RESET(zlevel, reset_operation_settings)
KVN_WEAK_RESET(zlevel, reset_level_stream)
KVN_WEAK_RESET(zlevel, reset_work_frame)
KVN_WEAK_RESET(zlevel, reset_cutter_models)
KVN_WEAK_RESET(zlevel, reset_stock_grid)
KVN_WEAK_RESET(zlevel, reset_bezier)
KVN_WEAK_RESET(zlevel, reset_vectors)
KVN_WEAK_RESET(cam, reset_tool_heights)
KVN_WEAK_RESET(cam, reset_polyline_base)
KVN_WEAK_RESET(cam, reset_part_model)
KVN_WEAK_RESET(cam, reset_running_box)
KVN_WEAK_RESET(cam, reset_global_transform)
KVN_WEAK_RESET(cam, reset_fixed_line_files)
KVN_WEAK_RESET(cam, reset_numbered_texts)
KVN_WEAK_RESET(cam, reset_parameter_labels)
KVN_WEAK_RESET(cam, reset_units_cache)
KVN_WEAK_RESET(sys, reset_zone_store)
KVN_WEAK_RESET(sys, reset_toolpath_info)
KVN_WEAK_RESET(sys, reset_record_files)
KVN_WEAK_RESET(sys, reset_stream_table)
KVN_WEAK_RESET(sys, reset_directories)
KVN_WEAK_RESET(sys, reset_environment_state)
KVN_WEAK_RESET(sys, reset_frames)
KVN_WEAK_RESET(sys, reset_tool_names)
KVN_WEAK_RESET(sys, reset_run_marker)
KVN_WEAK_RESET(sys, reset_messages)
KVN_WEAK_RESET(sys, reset_reports)
KVN_WEAK_RESET(sys, reset_settings)
KVN_WEAK_RESET(sys, reset_lock_files)
KVN_WEAK_RESET(sys, reset_tracked_memory)
KVN_WEAK_RESET(platform, reset_unit_io)
KVN_WEAK_RESET(platform, reset_format_cache)
#undef KVN_WEAK_RESET

namespace testkit {

inline void reset_all_modules() {
  using Reset = void (*)();
  const Reset resets[] = {
      // The programs' modules.
      utils::reset_progress,
      bandraster::reset_curve_sampler,
      bandraster::reset_entity_reader,
      bandraster::reset_current_curve,
      bandraster::reset_entity_store,
      bandraster::reset_surface_eval,
      bandraster::reset_tagged_records,
      drillcycle::reset_move_files,
      drillcycle::reset_tool_drops,
      drillcycle::reset_kernel,
      drillcycle::reset_base_drop,
      drillcycle::reset_base_window,
      drillcycle::reset_dynamic_arrays,
      zlevel::reset_operation_settings,
      zlevel::reset_level_stream,
      zlevel::reset_work_frame,
      zlevel::reset_cutter_models,
      zlevel::reset_stock_grid,
      zlevel::reset_bezier,
      zlevel::reset_vectors,
      // The CAM library.
      cam::reset_tool_heights,
      cam::reset_polyline_base,
      cam::reset_part_model,
      cam::reset_running_box,
      cam::reset_global_transform,
      cam::reset_fixed_line_files,
      cam::reset_numbered_texts,
      cam::reset_parameter_labels,
      cam::reset_units_cache,
      // The system library: the stores before the record files and the locks they use.
      sys::reset_zone_store,
      sys::reset_toolpath_info,
      sys::reset_record_files,
      sys::reset_stream_table,
      sys::reset_directories,
      sys::reset_environment_state,
      sys::reset_frames,
      sys::reset_tool_names,
      sys::reset_run_marker,
      sys::reset_messages,
      sys::reset_reports,
      sys::reset_settings,
      sys::reset_lock_files,
      sys::reset_tracked_memory,
      // The platform.
      platform::reset_unit_io,
      platform::reset_format_cache,
  };

  for (Reset reset : resets)
    if (reset != nullptr) reset();
}

}  // namespace testkit
