#!/usr/bin/env node
// Makes the fixture of tablebase positions the tests read: for each FEN given (one a line on
// standard input), Debian's `fathom` command (package fathom) says the result for the side to
// move and which moves win, draw and lose; its SAN moves become coordinate moves with chess.js.
//
//   usage: tools/syzygy_fixtures.mjs TABLES_FOLDER CHESS_JS_FOLDER < fens > fixture
//   (CHESS_JS_FOLDER: a folder where `npm install chess.js@1` was run)
//
// Each position is written with the command that gave its answer above it.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [tables, chessjs] = process.argv.slice(2);
if (!tables || !chessjs) {
  console.error('usage: syzygy_fixtures.mjs TABLES_FOLDER CHESS_JS_FOLDER < fens');
  process.exit(2);
}
const require = createRequire(path.join(path.resolve(chessjs), 'package.json'));
const { Chess } = require('chess.js');

const fathom = process.env.FATHOM || '/usr/games/fathom';
const fens = readFileSync(0, 'utf8').split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
console.log('# Tablebase positions: FEN; result for the side to move; its winning, drawing and losing moves.');
console.log('# Made by tools/syzygy_fixtures.mjs; the line above each position is the command that answered it.');
for (const fen of fens) {
  const out = execFileSync(fathom, [`--path=${tables}`, fen], { encoding: 'utf8' });
  const tag = (name) => (out.match(new RegExp(`\\[${name} "([^"]*)"\\]`)) || [])[1];
  const board = new Chess(fen);
  const uci = (list) =>
    (list || '')
      .split(',')
      .map((s) => s.trim())
      .filter(Boolean)
      .map((san) => {
        const m = board.move(san);
        board.undo();
        return m.from + m.to + (m.promotion || '');
      })
      .join(' ');
  const wdl = { Win: 'win', Draw: 'draw', Loss: 'loss', 'Cursed Win': 'cursed-win', 'Blessed Loss': 'blessed-loss' }[
    tag('WDL')
  ];
  console.log(`# ${path.basename(fathom)} --path=${tables} "${fen}"`);
  console.log(`${fen}; ${wdl}; ${uci(tag('WinningMoves'))}; ${uci(tag('DrawingMoves'))}; ${uci(tag('LosingMoves'))}`);
}
