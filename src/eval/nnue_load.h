// Putting a net in force: the embedded one on first use, another from a file (EvalFile).
#pragma once

// The name of the net in force: the embedded net's file name until a file is loaded.
const char *nnue_net_name();

// Puts the embedded net in force if no net is yet; false if it cannot be read (it always
// can in a correct build).
bool nnue_ready();

// The EvalFile option: an empty value or the embedded net's name puts the embedded net in
// force, any other value is the path of a net file. One info string tells the result; a
// file that cannot be used leaves the net in force as it was. True when a net was loaded.
bool nnue_set_eval_file(const char *value);
