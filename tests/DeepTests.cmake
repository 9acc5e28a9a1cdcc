# Read by ctest once the test binaries' tests are discovered. A discovered test cannot take a
# second label through gtest_discover_tests' PROPERTIES, so the long ones get "deep" here,
# beside their layer's label: the quick run (ctest -LE deep) leaves them out.

# The built program, started as a user starts it, one at a time.
foreach(test IN LISTS qel_program_tests)
  set_tests_properties("${test}" PROPERTIES LABELS "program;deep")
endforeach()

# Stress runs of ten seconds and more: writers killed at random moments, archives of every
# refused kind unpacked to their limits.
set_tests_properties(Preferences.KillingAWriterAtAnyMomentNeverLeavesADamagedFile PROPERTIES LABELS "stores;deep")
set_tests_properties(UpdateInstallFixture.UnpackingIsBoundedAndARefusalLeavesNothingBehind PROPERTIES LABELS "app;deep")
