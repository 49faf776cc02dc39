// The search's evaluation of its current position: the designed evaluation, or the net's
// when "Use NNUE" is on.
#pragma once

#include "board/types.h"
#include "eval/eval.h"
#include "eval/nnue.h"

inline int evaluate(search_data_t *sd) {
    if (nnue_option) [[unlikely]]
        return nnue_evaluate(sd);
    return eval(*sd->pos);
}
