#pragma once
// This computer's IPv4 addresses for the host filter.

#include <string>
#include <vector>

// Addresses of the interfaces that are up, in the order the system lists them.
std::vector<std::string> SystemIPv4Addresses();

// The dotted form of text when it is exactly one IPv4 address; empty otherwise.
// Only texts that pass go into a filter.
std::string CanonicalIPv4(const std::string& text);
