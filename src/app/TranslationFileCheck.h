#pragma once
// A compiled translation (".qm") is looked up by offsets and lengths read from
// the file itself, and the lookup trusts them: a damaged file can make it read
// far outside the file (or divide by zero) and take the program down at the
// first translated text. This check walks the whole structure first: every
// block, every message record, every offset of the hash table and of the
// context table must lie within the file, and the file must end where its
// last block ends. A file that passes can be looked up without leaving it.

#include <string_view>

bool CompiledTranslationSound(std::string_view data);
