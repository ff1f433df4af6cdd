// @ts-check
// The page's start: the controls as they are before the worker is ready,
// then the worker.

updateControls();
startWorker();
