/*
 * Checks that the test program can build a wxWidgets frame, read its title and destroy it.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>
TEST(Smoke, FrameCanBeBuilt) { auto* f = new wxFrame(nullptr, wxID_ANY, "x"); EXPECT_EQ(f->GetTitle(), "x"); f->Destroy(); }
