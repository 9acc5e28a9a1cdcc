# Component states as a host hands them to the plug-in (a project, a preset, another user's
# session), each on a fresh instance through qel-host: the wrapper must not crash or read
# outside the state, the instance's output stays finite, and a state that is not binary XML
# changes nothing. The wrapper's private-data trailer ends a state: a little-endian 64-bit
# length, then "JUCEPrivateData"; 16 bytes before it leave 8 for a private block after its
# zero field.
string(HEX "JUCEPrivateData" id)
string(HEX "QEL-FORGED-STATE" before)
set(wrapper_states
  forged_trailer_length        "${before}+0010000000010000+${id}"  # 2^40 + 4096
  exact_remaining_length       "${before}+0800000000000000+${id}"
  one_above_remaining_length   "${before}+0900000000000000+${id}"
  one_below_remaining_length   "${before}+0700000000000000+${id}"
  length_2_to_the_63           "${before}+0000000000000080+${id}"
  identifier_without_a_length  "51454c2d464f52+${id}"               # 7 bytes, then the identifier
  zero_length_no_zero_field    "0000000000000000+${id}"
  only_the_identifier          "${id}"
  no_bytes                     "00*0"
  one_byte                     "56"
  seven_bytes                  "56433221030000"                     # binary XML's header, cut
  sixty_four_0xff              "ff*64")

while(wrapper_states)
  list(POP_FRONT wrapper_states case bytes)
  qel_host_test(wrapper_state_${case} ARGS component-state ${bundle} --hex ${bytes}
                EXPECT "bytes: unchanged, finite")
endwhile()

# A real saved state cut at every length, in shards that run side by side.
set(shards 16)
math(EXPR last "${shards} - 1")
foreach(shard RANGE ${last})
  qel_host_test(wrapper_state_saved_cuts_${shard} ARGS component-state ${bundle} --saved-cuts ${shard}/${shards}
                EXPECT " 0 faults" "the state without its trailer \\([0-9]+ bytes\\) round-trips byte for byte"
                       "the whole state \\([0-9]+ bytes\\) round-trips byte for byte")
  # More than a minute each: left out of the quick run (ctest -LE deep).
  set_property(TEST plugin_host_wrapper_state_saved_cuts_${shard} APPEND PROPERTY LABELS deep)
endforeach()
