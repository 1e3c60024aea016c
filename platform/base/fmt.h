#pragma once

// Go-style formatting: Sprintf with fmt's verbs and flags, and Errorf whose %w wraps.
// Filled in by the formatting layer; see fmt_*.cpp.
