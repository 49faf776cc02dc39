// The game review's core, for the page and for Node alike: the PGN model, the evaluation
// model, the classification of moves, the annotation of a game, a UCI engine behind a
// small interface, and the driver that reviews a game with it.
export * from './pgn.mjs';
export * from './evaluation.mjs';
export * from './classify.mjs';
export * from './annotate.mjs';
export * from './uci.mjs';
export * from './review.mjs';
export * from './reading.mjs';
export * from './chess960.mjs';
