# Host notes become the palette's chords, through qel-host with the built bundle and the factory
# palette (C major, "Map as C Scale": the white keys of the first octave carry the scale's
# chords, the other keys none). Included from CMakeLists.txt, which defines bundle, host, out and
# qel_host_test.

# Two fresh runs compared (CompareHostRuns.cmake); each argument list is joined with "|".
function(qel_host_compare name)
  cmake_parse_arguments(arg "" "ON_AT;OFF_AT;VELOCITIES;SAME_A;SAME_B;PREFERENCES;NOTE_ONS_A" "ARGS_A;ARGS_B;EXPECT_A;REJECT_A" ${ARGN})
  set(dir "${out}/${name}")
  list(JOIN arg_ARGS_A "|" args_a)
  set(command ${CMAKE_COMMAND} -DHOST=${host} -DOUT=${dir} "-DARGS_A=${args_a}")
  if(DEFINED arg_ARGS_B)
    list(JOIN arg_ARGS_B "|" args_b)
    list(APPEND command "-DARGS_B=${args_b}")
  endif()
  foreach(value IN ITEMS PREFERENCES NOTE_ONS_A)
    if(DEFINED arg_${value})
      list(APPEND command "-D${value}=${arg_${value}}")
    endif()
  endforeach()
  if(DEFINED arg_ON_AT)
    list(APPEND command -DON_AT=${arg_ON_AT} -DOFF_AT=${arg_OFF_AT} -DMIN_NOTES=3)
  endif()
  if(DEFINED arg_VELOCITIES)
    list(APPEND command -DVELOCITIES=${arg_VELOCITIES})
  endif()
  if(DEFINED arg_SAME_A)
    list(APPEND command -DSAME_A=${arg_SAME_A} -DSAME_B=${arg_SAME_B})
  endif()
  foreach(list IN ITEMS EXPECT_A REJECT_A)
    if(DEFINED arg_${list})
      list(JOIN arg_${list} "|" joined)
      list(APPEND command "-D${list}=${joined}")
    endif()
  endforeach()
  add_test(NAME plugin_host_${name} COMMAND ${command} -P ${CMAKE_CURRENT_SOURCE_DIR}/CompareHostRuns.cmake)
  set_tests_properties(plugin_host_${name} PROPERTIES LABELS plugin)
endfunction()

# A MIDI key plays the palette key of its pitch class nearest to it: the same notes as that key
# (fresh runs, so voice leading starts alike), all started at the host note's own sample and
# ended at its release's, on channel 1. The velocities are the Humanize card's (80 +- 15, drawn
# at random), not the host's. Cases: key, palette key, note-on sample, length, block.
# 1000 lies inside a block, 1023 is a block's last sample and 5120 the next one's first; 91
# lies above the palette, 59 below its B key.
foreach(case IN ITEMS "36 60 1000 20000 512" "43 67 1023 4097 512" "91 67 777 1000 100" "59 71 300 700 64")
  separate_arguments(case)
  list(GET case 0 key)
  list(GET case 1 palette)
  list(GET case 2 at)
  list(GET case 3 length)
  list(GET case 4 block)
  math(EXPR off "${at} + ${length}")
  math(EXPR samples "${off} + 1000")
  set(common render ${bundle} --samples ${samples} --block ${block})
  qel_host_compare(key_${key}_plays_the_chord_of_key_${palette}
                   ON_AT ${at} OFF_AT ${off} VELOCITIES 65-95
                   ARGS_A ${common} --note ${at}:${key}:127:${length}
                   ARGS_B ${common} --note ${at}:${palette}:1:${length})
endforeach()

# A new chord while the last key is down keeps the notes both chords share (the toolbar's
# legato, on by default): C's B, G and bass end, F's bass, A and F start, C and E go on. The
# chord ends when the last key is up.
set(legato_expect)
foreach(note IN ITEMS 24 3B 43)
  list(APPEND legato_expect "midi 0 5000 80 ${note} 00")
endforeach()
foreach(note IN ITEMS 29 39 41)
  list(APPEND legato_expect "midi 0 5000 90 ${note} ")
endforeach()
foreach(note IN ITEMS 29 39 3C 40 41)
  list(APPEND legato_expect "midi 0 15000 80 ${note} 00")
endforeach()
qel_host_test(a_chord_change_keeps_the_common_notes
              ARGS render ${bundle} --samples 16000 --note 1000:60:100:10000 --note 5000:65:100:10000
              EXPECT "midi 0 1000 90 3C " "midi 0 1000 90 40 " ${legato_expect}
              REJECT "midi 0 5000 [89]0 3C " "midi 0 5000 [89]0 40 " "midi 0 11000 ")

# A key of a palette slot without a chord stops the sounding chord at its sample, as if the
# chord's key had been released there; its own release and the chord key's later one send
# nothing.
qel_host_compare(a_key_without_a_chord_stops_the_chord
                 ON_AT 1000 OFF_AT 5000
                 ARGS_A render ${bundle} --samples 24000 --note 1000:60:100:20000 --note 5000:61:100:2000
                 ARGS_B render ${bundle} --samples 24000 --note 1000:60:100:4000)

# Chordify switched off while a chord sounds ends it at the start of the next block (the host
# hands the change over at 5000); keys played meanwhile do nothing (thru is off), and the held
# key's release after Chordify is back on sends nothing either, while a new key plays again.
# ("--midi-out -" is stdout.)
set(c_off)
foreach(note IN ITEMS 24 3B 3C 40 43)
  list(APPEND c_off "midi 0 5000 80 ${note} 00")
endforeach()
qel_host_test(chordify_off_ends_the_sounding_chord_at_the_next_block
              ARGS render ${bundle} --samples 22000 --midi-out - --note 1000:60:100:20000 --param "5000:Chordify:Off"
                   --note 8000:62:100:1000 --param "12000:Chordify:On" --note 15000:65:100:2000
              EXPECT ${c_off} "midi 0 15000 90 29 " "midi 0 17000 80 29 00"
              REJECT "midi 0 [89]000 " "midi 0 21000 ")

# Alone, such keys (the black keys) send nothing and sound nothing: the output is sample for
# sample that of a run without notes. (An idle instance is not digital silence: the analog
# delay writes its little noise into the line, about -67 dBFS once the line comes round.)
foreach(key IN ITEMS 61 80 37 102)
  qel_host_compare(key_${key}_without_a_chord_plays_nothing
                   SAME_A ${out}/key_${key}_without_a_chord_plays_nothing/a.wav
                   SAME_B ${out}/key_${key}_without_a_chord_plays_nothing/b.wav
                   ARGS_A render ${bundle} --samples 48000 --note 1000:${key}:100:20000
                          --wav ${out}/key_${key}_without_a_chord_plays_nothing/a.wav
                   ARGS_B render ${bundle} --samples 48000 --wav ${out}/key_${key}_without_a_chord_plays_nothing/b.wav
                   REJECT_A "midi ")
endforeach()

# Two instances keep apart with chordify on: chords played into one leave the other sending
# no MIDI and sounding sample for sample as a lone instance without notes. Cases: the instance
# that plays, and the other's WAV.
foreach(case IN ITEMS "0 a.wav.1.wav" "1 a.wav")
  separate_arguments(case)
  list(GET case 0 playing)
  list(GET case 1 other_wav)
  math(EXPR other "1 - ${playing}")
  set(dir ${out}/chords_into_instance_${playing}_leave_the_other_alone)
  qel_host_compare(chords_into_instance_${playing}_leave_the_other_alone
                   SAME_A ${dir}/${other_wav} SAME_B ${dir}/b.wav
                   ARGS_A render ${bundle} --instances 2 --samples 48000 --block 256 --to ${playing}
                          --note 1000:60:100:20000 --note 12000:67:100:20000 --note 30000:65:100:10000 --wav ${dir}/a.wav
                   ARGS_B render ${bundle} --samples 48000 --block 256 --wav ${dir}/b.wav
                   EXPECT_A "midi ${playing} 1000 90 " "midi ${playing} 12000 90 " "midi ${playing} 30000 90 "
                   REJECT_A "midi ${other} ")
endforeach()

# Nothing of ours allocates on the audio thread while chords change: overlapping chords (each
# new one while the last key is still down), keys without a chord stopping them, chords across
# the whole keyboard, the synth's Legato off half-way; once as they come, once strummed (each
# new chord dropping the rest of a strum that runs over block boundaries). Bounds as for the
# tests in CMakeLists.txt: none in the module's process calls, none in processBlock.
set(chords)
set(keys 36 50 64 79 45 59 61 41 55 69 83 66 38 53 67 80 47 60 74 89)
foreach(i RANGE 39)
  math(EXPR at "1000 + ${i} * 2300")
  math(EXPR k "${i} % 20")
  list(GET keys ${k} key)
  list(APPEND chords --note ${at}:${key}:100:3000)
endforeach()
set(counts --count-allocations)
set(count_expect)
if(QEL_SANITIZE STREQUAL "")
  list(APPEND counts --count-process-block)
  set(count_expect "processBlock allocations 0 in [0-9]+ calls")
endif()
set(chords_args render ${bundle} --samples 96000 --block 256 ${counts} --param "48000:Legato:Off" ${chords})
qel_host_test(audio_thread_allocates_nothing_while_chords_change
              ARGS ${chords_args}
              EXPECT "midi 0 1000 90 24 " "midi 0 5600 90 " "midi 0 90700 90 " "audio allocations 0 in [0-9]+ calls, at most 0 in one" ${count_expect})
qel_host_compare(audio_thread_allocates_nothing_while_strummed_chords_change
                 PREFERENCES ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/strum-up-100ms.json
                 ARGS_A ${chords_args}
                 EXPECT_A "midi 0 1000 90 24 5F" "midi 0 2200 90 3B 5F" "midi 0 90700 90 " "audio allocations 0 in [0-9]+ calls, at most 0 in one" ${count_expect}
                 REJECT_A "midi 0 3400 90 ")

# Strummed (Humanize page: 100 ms, upwards, no jitter; fixed velocity, which is the velocity
# card's highest, 95), each note starts at the chord's sample plus llround (its offset in ms x
# rate / 1000) across block boundaries: 25 ms steps are 1102.5 samples at 44,100 Hz and round
# away from zero. Cases: rate, block, then the five note-ons' samples.
set(c_chord 24 3B 3C 40 43)
foreach(case IN ITEMS "48000 512 1000 2200 3400 4600 5800" "44100 128 1000 2103 3205 4308 5410"
                      "96000 3 1000 3400 5800 8200 10600")
  separate_arguments(case)
  list(POP_FRONT case rate block)
  set(expect)
  foreach(at note IN ZIP_LISTS case c_chord)
    list(APPEND expect "midi 0 ${at} 90 ${note} 5F" "midi 0 21000 80 ${note} 00")
  endforeach()
  qel_host_compare(strum_at_${rate}_in_blocks_of_${block}_starts_each_note_at_its_sample
                   PREFERENCES ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/strum-up-100ms.json NOTE_ONS_A 5
                   ARGS_A render ${bundle} --rate ${rate} --block ${block} --samples 22000 --note 1000:60:100:20000
                   EXPECT_A ${expect})
endforeach()

# A new chord drops the rest of a strum: the C chord's first two notes, then D's five from
# 3000 on, the C notes it does not hold ended there. A release ends a strum as well: of the
# third chord only the notes due before 27000 start.
qel_host_compare(a_new_chord_or_a_release_drops_the_rest_of_a_strum
                 PREFERENCES ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/strum-up-100ms.json NOTE_ONS_A 9
                 ARGS_A render ${bundle} --samples 30000 --note 1000:60:100:20000 --note 3000:62:100:10000
                        --note 25000:62:100:2000
                 EXPECT_A "midi 0 1000 90 24 5F" "midi 0 2200 90 3B 5F" "midi 0 3000 80 24 00" "midi 0 3000 80 3B 00"
                          "midi 0 3000 90 26 5F" "midi 0 4200 90 3C 5F" "midi 0 5400 90 3E 5F" "midi 0 6600 90 41 5F"
                          "midi 0 7800 90 45 5F" "midi 0 25000 90 26 5F" "midi 0 26200 90 3C 5F"
                          "midi 0 27000 80 26 00" "midi 0 27000 80 3C 00")

# The chord sounds from its note's sample on (nothing at all before it), holds while the
# key is down, and after the release its echoes die away to the idle instance's level. They
# take about four seconds, longer than the tail the plug-in reports (1.05 s).
qel_host_test(chord_sounds_from_its_sample_and_dies_away
              ARGS render ${bundle} --samples 336000 --peak-every 1000 --note 1000:60:100:20000
              EXPECT "instance 0 window 0 1000 peak -inf dBFS"
                     "instance 0 window 1000 2000 peak -[1-3]?[0-9]\\."
                     "instance 0 window 20000 21000 peak -1?[0-9]\\."
              REJECT "instance 0 window 2[4-9][0-9]000 [0-9]+ peak -[1-5]?[0-9]\\."
                     "instance 0 window 3[0-3][0-9]000 [0-9]+ peak -[1-5]?[0-9]\\."
                     "instance 0 window [23][0-9][0-9]000 [0-9]+ peak [0-9]")
