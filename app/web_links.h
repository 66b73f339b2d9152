// The product's web pages, opened from the Help menu and shown in the about box.
#pragma once

inline constexpr const char* kHomepageAddress = "https://www.example.com/larkspan";
inline constexpr const char* kDevelopmentNewsAddress = "https://www.example.com/larkspan/news";
