#!/usr/bin/python3
"""Puts the page together as one HTML file: its style, its scripts and the
worker's source inline, under a Content-Security-Policy that lets exactly
those run and forbids every request, eval and inline handler."""
import argparse
import base64
import hashlib
import sys


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode('utf-8')).digest()).decode('ascii') + "'"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--html', required=True)
    parser.add_argument('--style', required=True)
    parser.add_argument('--script', action='append', default=[])
    # The page's own files, which share one scope: they are put together
    # inside one function, so that nothing of theirs is a global.
    parser.add_argument('--page-script', action='append', default=[])
    parser.add_argument('--worker', action='append', required=True)
    parser.add_argument('--output', required=True)
    args = parser.parse_args()

    style = '\n' + read(args.style) + '\n'
    scripts = [read(path) for path in args.script]
    if args.page_script:
        scripts.append("(function () {\n'use strict';\n" + '\n;\n'.join(read(path) for path in args.page_script) +
                       '\n})();')
    script = '\n' + '\n;\n'.join(scripts) + '\n'
    worker = '\n' + '\n;\n'.join(read(path) for path in args.worker) + '\n'
    # Inline, a "</script" or "</style" would end the element early, and a
    # "<!--" in a script can make the parser pass over its end.
    for name, text, forbidden in (('style', style, ('</style',)), ('script', script, ('</script', '<!--')),
                                  ('worker', worker, ('</script', '<!--'))):
        for sequence in forbidden:
            if sequence in text.lower():
                sys.exit(f'assemble_page: the {name} holds "{sequence}", which cannot stand inline')

    policy = '; '.join([
        "default-src 'none'",
        # The page's own script by its hash, and compiling the library's
        # WebAssembly, which the worker does.
        f"script-src {digest(script)} 'wasm-unsafe-eval'",
        f"style-src {digest(style)}",
        # The worker comes from the page's own text, as a blob: URL.
        'worker-src blob:',
        "base-uri 'none'",
        "form-action 'none'",
    ])
    parts = {
        '<!-- CONTENT_SECURITY_POLICY -->': f'<meta http-equiv="Content-Security-Policy" content="{policy}">',
        '<!-- PAGE_STYLE -->': f'<style>{style}</style>',
        '<!-- PAGE_SCRIPT -->': f'<script>{script}</script>',
        '<!-- WORKER_SOURCE -->': f'<script type="text/plain" id="worker-source">{worker}</script>',
    }
    html = read(args.html)
    for placeholder, element in parts.items():
        if html.count(placeholder) != 1:
            sys.exit(f'assemble_page: {args.html} must hold {placeholder} once')
        html = html.replace(placeholder, element)
    with open(args.output, 'w', encoding='utf-8') as f:
        f.write(html)


if __name__ == '__main__':
    main()
