#!/usr/bin/python3
"""The worker's table of library calls (`library` in web/worker.js) against
the functions web/api.cpp exports, and those the Emscripten build of it
exports: every call the worker makes must be exported, with the arguments
and the reply api.cpp declares, and every export must be called. Each
mismatch is printed with its name; any fails the check.

Usage: library_calls_check.py WORKER_JS API_CPP [BUILT_JS]
"""

import re
import sys

# How cwrap carries each C type across: a pointer other than a string is
# an address in the library's memory, a number.
C_TYPES = {
    'const char*': "'string'",
    'int': "'number'",
    'double': "'number'",
    'unsigned char*': "'number'",
    'bool': "'boolean'",
    'void': 'null',
}

# One entry of the table: `key: Module.cwrap('vk_name', RETURNS, [ARGS]),`.
ENTRY = re.compile(r"^\s*(\w+):\s*Module\.cwrap\('(\w+)',\s*(null|'\w+'),\s*\[([^\]]*)\]\),\s*$")


def worker_table(source):
    """{C name: (key, returns, [args])} from the table, and the problems
    seen in reading it."""
    problems = []
    start = source.find('const library = {')
    end = source.find('\n};', start)
    if start < 0 or end < 0:
        return {}, ['worker.js: no `const library = {...};` table of library calls']
    table, rest = source[start:end], source[:start] + source[end:]
    calls = {}
    for line in table.splitlines()[1:]:
        if line.strip().startswith(('//', '/*', '*')) or not line.strip():
            continue
        match = ENTRY.match(line)
        if not match:
            problems.append(f'worker.js: a line of the library table the check cannot read: {line.strip()}')
            continue
        key, name, returns, args = match.groups()
        if name in calls:
            problems.append(f'worker.js: {name} is listed twice')
        calls[name] = (key, returns, [a.strip() for a in args.split(',') if a.strip()])
    # The table is the only way in: no cwrap, ccall or raw export elsewhere.
    for pattern in (r'\bcwrap\(', r'\bccall\(', r'\b_vk_\w+', r"'vk_\w+'"):
        for found in re.finditer(pattern, rest):
            problems.append(f'worker.js: a library call outside the table: {found.group(0)}')
    for name, (key, _, _) in calls.items():
        if not re.search(rf'\blibrary\.{key}\b', rest):
            problems.append(f'worker.js: {name} is in the table as library.{key}, which nothing calls')
    return calls, problems


def api_exports(source):
    """{C name: (returns, [args])} of every EMSCRIPTEN_KEEPALIVE function,
    as cwrap names their types, and the problems seen."""
    problems = []
    exports = {}
    for match in re.finditer(r'EMSCRIPTEN_KEEPALIVE\s+([\w\s\*]+?)\s*\b(\w+)\s*\(([^)]*)\)', source):
        returns, name, params = (' '.join(g.split()) for g in match.groups())
        returns = returns.replace(' *', '*')
        types = []
        for param in filter(None, (p.strip() for p in params.split(','))):
            # The type is all but the parameter's name.
            ctype = re.sub(r'\s*\*\s*', '* ', param).rsplit(' ', 1)[0].strip().replace(' *', '*')
            if ctype == 'void' and len(params.split(',')) == 1:
                continue
            types.append(ctype)
        unknown = [t for t in [returns, *types] if t not in C_TYPES]
        if unknown:
            problems.append(f'api.cpp: {name} has a type the check does not know how cwrap passes: {unknown}')
            continue
        exports[name] = (C_TYPES[returns], [C_TYPES[t] for t in types])
    if not exports:
        problems.append('api.cpp: no EMSCRIPTEN_KEEPALIVE function found')
    return exports, problems


def built_exports(source):
    """The vk_ functions the Emscripten build's script exports."""
    return set(re.findall(r'Module\["_(vk_\w+)"\]', source))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    with open(sys.argv[1], encoding='utf-8') as f:
        calls, problems = worker_table(f.read())
    with open(sys.argv[2], encoding='utf-8') as f:
        exports, seen = api_exports(f.read())
    problems += seen
    for name in sorted(set(calls) - set(exports)):
        problems.append(f'{name}: the worker calls it, and api.cpp exports no such function')
    for name in sorted(set(exports) - set(calls)):
        problems.append(f'{name}: api.cpp exports it, and the worker calls it nowhere')
    for name in sorted(set(calls) & set(exports)):
        _, returns, args = calls[name]
        if (returns, args) != exports[name]:
            problems.append(f'{name}: the worker calls it as ({", ".join(args)}) -> {returns}; '
                            f'api.cpp declares ({", ".join(exports[name][1])}) -> {exports[name][0]}')
    if len(sys.argv) == 4:
        with open(sys.argv[3], encoding='utf-8') as f:
            built = built_exports(f.read())
        for name in sorted(set(calls) - built):
            problems.append(f'{name}: the worker calls it, and the build ({sys.argv[3]}) does not export it')
        for name in sorted(built - set(calls)):
            problems.append(f'{name}: the build exports it, and the worker calls it nowhere')
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f'{len(calls)} library calls, each exported as the worker calls it: {", ".join(sorted(calls))}')


if __name__ == '__main__':
    main()
