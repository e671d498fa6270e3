// What the page's scripts use from the program's loader (emscripten's runtime, in the same
// script as they: propaideia.js) and from index.html's own script, for the type checker.

/** The program's memory, bytewise. */
declare var HEAPU8: Uint8Array;
declare function stackSave(): number;
declare function stackRestore(sp: number): void;
declare function stackAlloc(bytes: number): number;
declare function lengthBytesUTF8(s: string): number;
declare function UTF8ToString(ptr: number): string;
declare function stringToUTF8(s: string, to: number, most: number): void;

/** The loader's settings object; the one file's start (one_file.js) makes it first. */
declare var Module: {
  oneFile?: boolean;
  onAbort?: (what: unknown) => void;
  instantiateWasm?: (
    imports: WebAssembly.Imports,
    receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
  ) => object;
};

// The program's exports the page calls (hosts/web/page_calls.cpp).
declare function _pp_web_key(key: number, code: number, modifiers: number): number;
declare function _pp_web_cell(index: number): number;
declare function _pp_web_cells(): number;
declare function _pp_web_rows_changed(): number;
declare function _pp_web_rows_forget(): void;
declare function _pp_web_said_look(nowMs: number): number;
declare function _pp_web_said_due(): number;
declare function _pp_web_said_tell(nowMs: number): number;
declare function _pp_web_said_typed(): void;
declare function _pp_web_cursor(which: number): number;
declare function _pp_web_glyph(code: number): number;
declare function _pp_web_phase(): number;
declare function _pp_web_reference(): number;

/** index.html's layout, made before the page's scripts load. */
declare var Layout: {refit(): void};

interface Window {
  /** The test hook (hook.js). */
  propaideia: unknown;
  /** WebAudio's context in older Safari. */
  webkitAudioContext?: typeof AudioContext;
}

// What emscripten gives a --js-library file (library_web.js); its settings are read as it is
// linked.
declare var ASYNCIFY: number;
declare function mergeInto(library: object, functions: object): void;
declare var LibraryManager: {library: object};
declare var Asyncify: {
  /** Suspends the program until `start`'s wake-up is called; its value is the call's result. */
  handleSleep(start: (wakeUp: (value: number) => void) => void): number;
  /** The exports called from JavaScript and not yet returned, the outermost first. */
  exportCallStack: string[];
  /** Ends an unwind once the outermost export has returned. */
  maybeStopUnwind(): void;
};
/** Whether the program has aborted. */
declare var ABORT: boolean;
