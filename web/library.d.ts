// The globals of the motion library's Emscripten script (varkinet_core.js),
// which runs before worker.js in the worker: only what worker.js uses.

/** The argument and return types cwrap converts. */
type EmscriptenType = 'number' | 'string' | 'boolean' | null;

declare var Module: {
  /** A JavaScript function calling the exported C function `name`. */
  cwrap(name: string, returns: EmscriptenType, args: EmscriptenType[]): (...args: any[]) => any;
};

/** The library's memory, as bytes (it is replaced as the memory grows). */
declare var HEAPU8: Uint8Array;
