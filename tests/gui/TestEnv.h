#pragma once
// A network environment for window tests, in a network namespace of the test process with one
// veth pair: the adapter "tulmw0" selected (or none), the TFTP service's state scripted.
// Kept apart from the window headers, which name POSITION differently.
class ovEnv;

namespace mwtest {

// Moves the process's main thread into a namespace of its own with the veth pair; false
// without the rights to (the tests that need it skip).
bool EnterTestNetwork();
ovEnv* NewTestEnv(bool select, bool serviceRunning);
void DeleteTestEnv(ovEnv* env);
// Closes the selected adapter's capture handle, as a failed read does.
void CloseTestAdapter(ovEnv* env);

} // namespace mwtest
