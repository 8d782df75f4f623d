#pragma once
// The quick search over the device records: which devices the search text lists.
#include <string>
#include <string_view>
#include <vector>

class ovDevice;
class ovDeviceList;

// The text as the search compares it: white space trimmed at both ends, lower case.
std::wstring SearchPattern(std::wstring_view text);
// The texts a search looks in: the quick search all eight, the filter of a device heard for the
// first time the first six.
enum class SearchTexts { NewDevice, All };
// The pattern occurs in the device's model or firmware version (line breaks removed), its MAC
// address ("00-1a-2b-3c-4d-5e"), its IPv4 address, System Name, Location and, with all texts,
// its Hardware Version or serial number, without regard to case. An empty pattern matches
// every device.
bool MatchesSearch(const ovDevice& device, std::wstring_view pattern, SearchTexts texts = SearchTexts::All);
// The devices of the list whose record matches, in the list's order; a list that grows
// meanwhile is read up to the count it had when the walk began.
std::vector<ovDevice*> FindDevices(const ovDeviceList& list, std::wstring_view pattern);
