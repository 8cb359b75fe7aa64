-- What a user does in Ardour 7 with the plug-ins, headless (ardour7-lua on
-- the dummy backend): make a session, find the plug-ins among the LV2 ones,
-- look at their presets, put each on a track, pick a preset. Everything it
-- finds is printed, one fact a line, for the test script to check; the
-- session stays behind with the stereo plug-in on track "Stereo".
-- Usage: ardour7-lua ardour_session.lua SESSION_DIR SESSION_NAME
local dir, name = arg[1], arg[2]
local base = "http://www.kestrow-systems.example/plugins/sonivex"
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir, name, 44100), "no session")

for info in ARDOUR.LuaAPI.list_plugins():iter() do
  if info.unique_id:sub(1, #base) == base then
    print(string.format("plugin\t%s\t%s\t%s\t%s", info.unique_id, info.name, info.category, info.creator))
    for preset in info:get_presets(false):iter() do
      print(string.format("preset\t%s\t%s", info.unique_id, preset.label))
    end
  end
end

local function track(channels, label)
  local list = Session:new_audio_track(channels, 2, nil, 1, label, ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
  assert(list:size() == 1, "no track " .. label)
  return list:front()
end

for _, variant in ipairs({{"stereo", 2, "Stereo"}, {"mono", 1, "Mono"}}) do
  local uri = base .. "#" .. variant[1]
  local t = track(variant[2], variant[3])
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
  assert(not plugin:isnil(), "Ardour cannot load " .. uri)
  assert(t:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot insert " .. uri)
  print(string.format("latency\t%s\t%d", uri, plugin:signal_latency()))
  -- A preset picked as the plug-in is added, as from the plug-in selector.
  local preset = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "techno")
  assert(not preset:isnil(), "no techno preset for " .. uri)
  local insert = preset:to_insert()
  print(string.format("chosen\t%s\t%s", uri, insert:plugin(0):last_preset().label))
  local plugin0 = insert:plugin(0)
  -- get_processor_param's n-th parameter is the n-th control port, outputs
  -- (latency, clip) counted too: the limit, after them, is not the n-th
  -- input control.
  local n = 0
  for i = 0, plugin0:parameter_count() - 1 do
    if plugin0:parameter_is_control(i) then
      if plugin0:parameter_is_input(i) then
        local value = ARDOUR.LuaAPI.get_processor_param(preset, n)
        print(string.format("value\t%s\t%s\t%.9g", uri, plugin0:parameter_label(i), value))
      end
      n = n + 1
    end
  end
  -- Only the stereo track feeds the master bus, so that an export of it
  -- holds that track's samples as they are: Ardour adds the signals of two
  -- connections, and -0 + 0 is +0.
  if variant[1] == "mono" then t:output():disconnect_all(nil) end
end

Session:save_state("")
close_session()
