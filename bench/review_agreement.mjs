// How far two reviews of the same games agree: the marks (?!, ?, ??) that marlet-review
// wrote with one engine (the candidate, Marlet at its default settings) set beside those it
// wrote with another (the reference, Debian's Stockfish at depth 18), move by move.
//
//   node bench/review_agreement.mjs REFERENCE.pgn CANDIDATE.pgn [MORE_CANDIDATE_RUNS.pgn ...]
//
// Both files are marlet-review's output for the same input. Prints, per class, how many moves
// each review marks and how many the other marks alike; the share of the reference's
// blunders that the candidate marks as blunders (and with any mark), the share of the
// candidate's blunders that the reference leaves unmarked; and, given several runs of the
// candidate, whether they are the same text.
//
// The procedure of docs/browser.md: games with real mistakes between two strength levels of
// Stockfish (played by a referee such as fastchess or match.mjs), then
//   marlet-review --engine /usr/games/stockfish --depth 18 --output sf18.pgn games.pgn
//   marlet-review --output marlet.pgn games.pgn        (five times, for the runs)
import { readFileSync } from 'node:fs';
import path from 'node:path';

const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const R = await import(path.join(ROOT, 'web/review/index.mjs'));

const [referenceFile, ...candidateFiles] = process.argv.slice(2);
if (!referenceFile || !candidateFiles.length) {
  process.stderr.write('usage: node bench/review_agreement.mjs REFERENCE.pgn CANDIDATE.pgn [MORE_RUNS.pgn ...]\n');
  process.exit(2);
}

// The review's class of a move: its sentence's name (a move with a mark of its own keeps
// that mark, and the sentence names the review's class).
const NAME_TO_CLASS = Object.fromEntries(Object.entries(R.CLASSES).map(([cls, c]) => [c.name, cls]));
function classOfMove(move) {
  const m = /^\[%eval [^\]]*\] (Inaccuracy|Mistake|Blunder)[ .]/.exec(move.comments[0] || '');
  if (m) return NAME_TO_CLASS[m[1]];
  return null;
}

// Every move of every game: 'game:ply' -> class or null.
function marks(file) {
  const out = new Map();
  for (const entry of R.parsePgn(readFileSync(file, 'utf8'))) {
    if (!entry.game) throw new Error(`${file}: ${entry.error.message}`);
    entry.game.moves.forEach((m, i) => out.set(`${entry.number}:${i + 1}`, classOfMove(m)));
  }
  return out;
}

const reference = marks(referenceFile);
const candidate = marks(candidateFiles[0]);
if (reference.size !== candidate.size) throw new Error(`the files hold ${reference.size} and ${candidate.size} moves`);

const pct = (a, b) => (b ? `${((100 * a) / b).toFixed(1)}%` : '-');
console.log(`${reference.size} moves of ${new Set([...reference.keys()].map(k => k.split(':')[0])).size} games`);
console.log('| class | reference | candidate | both the same class |');
console.log('|---|---|---|---|');
for (const cls of Object.keys(R.CLASSES)) {
  const ref = [...reference].filter(([, c]) => c === cls).map(([k]) => k);
  const cand = [...candidate].filter(([, c]) => c === cls).map(([k]) => k);
  console.log(`| ${cls} | ${ref.length} | ${cand.length} | ${ref.filter(k => candidate.get(k) === cls).length} |`);
}
const refBlunders = [...reference].filter(([, c]) => c === 'blunder').map(([k]) => k);
const candBlunders = [...candidate].filter(([, c]) => c === 'blunder').map(([k]) => k);
const markedAsBlunder = refBlunders.filter(k => candidate.get(k) === 'blunder').length;
const markedAtAll = refBlunders.filter(k => candidate.get(k)).length;
const unmarked = candBlunders.filter(k => !reference.get(k)).length;
console.log(`reference blunders the candidate marks as blunders: ${markedAsBlunder} of ${refBlunders.length} (${pct(markedAsBlunder, refBlunders.length)}); with any mark: ${markedAtAll} (${pct(markedAtAll, refBlunders.length)})`);
console.log(`candidate blunders the reference leaves unmarked: ${unmarked} of ${candBlunders.length} (${pct(unmarked, candBlunders.length)})`);
if (candidateFiles.length > 1) {
  const texts = candidateFiles.map(f => readFileSync(f, 'utf8'));
  const same = texts.filter(t => t === texts[0]).length;
  console.log(`candidate runs the same text: ${same} of ${texts.length}`);
}
