// The board: cm-chessboard draws the position with the last move framed, a king in check
// marked and an arrow or two, and takes the player's moves. A move is played once the board
// has finished moving the piece; a promotion asks for its piece first.
import { Chessboard, COLOR, INPUT_EVENT_TYPE } from '/node_modules/cm-chessboard/src/Chessboard.js';
import { Markers, MARKER_TYPE } from '/node_modules/cm-chessboard/src/extensions/markers/Markers.js';
import { Arrows, ARROW_TYPE } from '/node_modules/cm-chessboard/src/extensions/arrows/Arrows.js';
import { PromotionDialog, PROMOTION_DIALOG_RESULT_TYPE } from '/node_modules/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js';
import { START } from './setup.js';
import { $ } from './page.js';

export { ARROW_TYPE };

const board = new Chessboard($('board'), {
  position: START,
  assetsUrl: '/node_modules/cm-chessboard/assets/',
  style: { cssClass: 'default', borderType: 'none', animationDuration: 200 },
  extensions: [{ class: Markers, props: { autoMarkers: MARKER_TYPE.square } }, { class: Arrows }, { class: PromotionDialog }],
});

// Move input: position() is the chess.js game at the board, mayMove() whether the player
// may move now, play(move) plays { from, to, promotion }, cancel() draws the board again.
export function takeMoves({ position, mayMove, play, cancel }) {
  let pendingMove = null;
  board.enableMoveInput(event => {
    const chess = position();
    switch (event.type) {
      case INPUT_EVENT_TYPE.moveInputStarted:
        return mayMove() && chess.moves({ square: event.squareFrom }).length > 0;
      case INPUT_EVENT_TYPE.validateMoveInput: {
        const legal = chess.moves({ square: event.squareFrom, verbose: true }).filter(m => m.to === event.squareTo);
        if (!legal.length || !mayMove()) return false;
        if (legal[0].promotion) {
          board.showPromotionDialog(event.squareTo, chess.turn() === 'w' ? COLOR.white : COLOR.black, result => {
            if (result && result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected)
              play({ from: event.squareFrom, to: event.squareTo, promotion: result.piece.charAt(1) });
            else
              cancel();
          });
        } else {
          pendingMove = { from: event.squareFrom, to: event.squareTo };
        }
        return true;
      }
      case INPUT_EVENT_TYPE.moveInputFinished:
        if (pendingMove) {
          const move = pendingMove;
          pendingMove = null;
          setTimeout(() => play(move));
        }
    }
    return undefined;
  });
}

// Settles when the board has drawn the last position it was given.
let boardDrawn = Promise.resolve();
export const drawn = () => boardDrawn;

// The position of a chess.js game, from a side ('w' or 'b'), the last move framed.
export function drawPosition(chess, orientation, last, animated) {
  boardDrawn = board.setPosition(chess.fen(), animated);
  const side = orientation === 'w' ? COLOR.white : COLOR.black;
  if (board.getOrientation() !== side) board.setOrientation(side);
  board.removeMarkers();
  if (last) {
    board.addMarker(MARKER_TYPE.frame, last.from);
    board.addMarker(MARKER_TYPE.frame, last.to);
  }
  if (chess.inCheck()) {
    const king = chess.board().flat().find(p => p && p.type === 'k' && p.color === chess.turn());
    if (king) board.addMarker(MARKER_TYPE.circleDanger, king.square);
  }
}

// The arrows: none, or one for each move in coordinates ({ type, move }).
export function drawArrows(arrows) {
  board.removeArrows();
  for (const { type, move } of arrows) board.addArrow(type, move.slice(0, 2), move.slice(2, 4));
}
