#pragma once
// A position in a list: a handle that the list gives out and takes back, null for none. Lists of
// records use the record's address; others a value of their own. Item data of list and combo
// controls holds positions of either kind.
using POSITION = void*;
