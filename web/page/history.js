// @ts-check
// The steps' history, a model with no page in it: the database as opened,
// then each result made from an earlier step. Every step keeps its own
// Blob (a composition of slices, which costs nothing to keep) and is never
// written over: going back to one and saving it gives its very bytes.
//
// A step that was just made is *pending*: it is shown and can be saved, but
// the next action still starts from the step it was made from, and makes it
// again (so that changing the mods of an apply recomputes it from its own
// start, and taking a mod out is always right). "Continue with this result"
// makes a pending step the one that actions start from.

/**
 * @typedef {{
 *   kind: 'open'|'apply'|'replace',
 *   label: string,
 *   output: Output,
 *   from: number,
 *   continued: boolean,
 *   description: string,
 *   mods?: Mod[],
 *   laterWins?: boolean,
 *   plan?: any,
 *   hash?: string,
 * }} Step
 * `from`: the step it was made from (-1 for the opening); `hash`: the
 * whole database's hash the first time the page read it as a database.
 */

/** @typedef {{steps: Step[], shown: number}} StepHistory */

/** @returns {StepHistory} */
function newHistory() {
  return {steps: [], shown: -1};
}

/** @param {StepHistory} h */
function shownStep(h) {
  return h.shown >= 0 ? h.steps[h.shown] : null;
}

/** @param {Step} step */
function isPending(step) {
  return step.kind !== 'open' && !step.continued;
}

/**
 * The step an action starts from: the step shown, or, when that is a
 * pending result, the step it was made from.
 * @param {StepHistory} h
 */
function startStep(h) {
  const shown = shownStep(h);
  if (!shown) return -1;
  return isPending(shown) ? shown.from : h.shown;
}

/**
 * Puts the step an action made after the step it started from, dropping
 * every step after that one (stepsDropped says which of them are lost).
 * @param {StepHistory} h @param {Step} step
 */
function putStep(h, step) {
  h.steps.splice(step.from + 1);
  h.steps.push(step);
  h.shown = h.steps.length - 1;
}

/**
 * The steps an action from startStep(h) would drop, as putStep counts them.
 * @param {StepHistory} h @param {Step['kind']} kind
 */
function stepsDropped(h, kind) {
  const start = startStep(h);
  const dropped = h.steps.slice(start + 1);
  // The pending step shown is made again, not lost; one the player went
  // back from is lost.
  const again = h.shown === start + 1;
  return dropped.filter((d, i) => !(again && i === 0 && dropped.length === 1 && isPending(d) && d.kind === kind));
}

/**
 * Drops the steps after the start, as an action that makes no step of its
 * own does when it changes what a pending step was made of (a mod taken
 * out of the last mod of the list).
 * @param {StepHistory} h
 */
function dropAfterStart(h) {
  const start = startStep(h);
  const dropped = h.steps.splice(start + 1);
  h.shown = start;
  return dropped;
}

/** @param {StepHistory} h @param {number} index */
function showStep(h, index) {
  if (index >= 0 && index < h.steps.length) h.shown = index;
}

/**
 * Makes the shown, pending step the one actions start from.
 * @param {StepHistory} h
 */
function continueWith(h) {
  const shown = shownStep(h);
  if (shown && isPending(shown)) shown.continued = true;
}
