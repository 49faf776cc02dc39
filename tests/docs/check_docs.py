#!/usr/bin/env python3
"""The pages of the documentation (README.md and docs/*.md) hold together: every link between
them and to files resolves (an anchor names a heading of its page), every make target a page
shows exists, every file of the tree a command line names is there, and npm is given a path
as npm reads one (npm takes `build/wasm` for a repository name, `./build/wasm` for a folder).
Files under build/ are what the builds make, and are not looked for. Given the engine, the
session that docs/uci.md shows, up to the `uci` reply, is what the engine prints, and the
README's table of options names the options the engine offers.
    usage: tests/docs/check_docs.py ROOT [ENGINE]
"""
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
ENGINE = sys.argv[2] if len(sys.argv) > 2 else None
PAGES = ['README.md'] + sorted('docs/' + f for f in os.listdir(os.path.join(ROOT, 'docs')) if f.endswith('.md'))
TREE_FOLDERS = ('tools/', 'bench/', 'tests/', 'src/', 'web/', 'wasm/', 'docs/', 'cmake/', '.ci/')
problems = []


def slug(heading):
    """The anchor a heading gets: lower case, punctuation left out, blanks as hyphens."""
    text = re.sub(r'[`*_]', '', heading.strip().lower())
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(page):
    with open(os.path.join(ROOT, page), encoding='utf-8') as f:
        text = f.read()
    text = re.sub(r'^```.*?^```', '', text, flags=re.M | re.S)
    return {slug(m.group(1)) for m in re.finditer(r'^#{1,6} +(.+)$', text, flags=re.M)}


def make_targets():
    with open(os.path.join(ROOT, 'Makefile'), encoding='utf-8') as f:
        text = f.read()
    targets = set()
    for m in re.finditer(r'^([A-Za-z][\w.-]*(?: +[A-Za-z][\w.-]*)*) *:(?!=)', text, flags=re.M):
        targets.update(m.group(1).split())
    return targets


def command_texts(text):
    """The command lines a page shows: indented or fenced code lines, and inline code spans."""
    lines = []
    fenced = False
    for line in text.split('\n'):
        if line.startswith('```'):
            fenced = not fenced
            continue
        if fenced or line.startswith('    '):
            lines.append(line.strip().lstrip('> ').strip())
    lines += re.findall(r'`([^`\n]+)`', re.sub(r'^```.*?^```', '', text, flags=re.M | re.S))
    return lines


def check_command(page, command, targets):
    words = command.split()
    if not words:
        return
    if words[0] == 'make':
        for w in words[1:]:
            if w.startswith('-') or '=' in w or w.startswith('<') or w in ('&&', '#'):
                if w == '#':
                    break
                continue
            if w not in targets:
                problems.append(f'{page}: `{command}` names no make target {w!r}')
    if words[0] == 'npm' and len(words) > 2 and words[1] in ('pack', 'install', 'ci'):
        for w in words[2:]:
            if w.startswith('-'):
                continue
            if '/' in w and not w.startswith(('./', '../', '/', '~')):
                problems.append(f'{page}: `{command}`: npm reads {w!r} as a repository, not a folder (write ./{w})')
    for w in words:
        w = w.strip('",;:()[]')
        path = w[2:] if w.startswith('./') else w
        if not path.startswith(TREE_FOLDERS) or '<' in path or '*' in path or '...' in path:
            continue
        path = path.rstrip('.')
        if not os.path.exists(os.path.join(ROOT, path)):
            problems.append(f'{page}: `{command}` names {path}, which is not in the tree')


def documented_session():
    """The session docs/uci.md shows first, up to the end of the uci reply: the lines sent
    (marked `> `) and the lines printed, in order."""
    text = open(os.path.join(ROOT, 'docs/uci.md'), encoding='utf-8').read()
    lines = []
    for line in text[text.index('## A session'):].split('\n'):
        if line.startswith('    '):
            lines.append(line[4:])
            if line.strip() == 'uciok':
                return lines
        elif lines:
            break
    problems.append('docs/uci.md: the session shows no uci reply ending in uciok')
    return lines


def check_engine(options):
    """The documented session and the README's options against what the engine prints."""
    session = documented_session()
    sent = [line[2:] for line in session if line.startswith('> ')]
    shown = [line for line in session if not line.startswith('> ')]
    run = subprocess.run([ENGINE], input=''.join(line + '\n' for line in sent + ['quit']),
                         capture_output=True, text=True, timeout=60)
    printed = run.stdout.split('\n')[:len(shown)]
    # The session is the default build's: another build names itself by its own tag
    # (POPCNT, BMI2, ...) in its banner and its id name, and is otherwise the same.
    tag = re.match(r'\S+ \S+ (\S+) by ', printed[0] if printed else '')
    if tag:
        printed = [re.sub(r'^((?:id name )?\S+ \S+ )' + re.escape(tag.group(1)) + r'\b', r'\1NO-POPCNT', line)
                   for line in printed]
    for i, (doc, real) in enumerate(zip(shown, printed)):
        if doc != real:
            problems.append(f'docs/uci.md: the session shows {doc!r} where the engine prints {real!r} (line {i + 1})')
            break
    else:
        if len(printed) < len(shown):
            problems.append('docs/uci.md: the session shows more lines than the engine prints')
        elif run.stdout.split('\n')[len(shown) - 1:len(shown)] != ['uciok']:
            problems.append('docs/uci.md: the engine prints more than the session shows before uciok')
    offered = set(re.findall(r'^option name (.+?) type ', run.stdout, flags=re.M))
    for name in sorted(offered - options):
        problems.append(f'README.md: the engine\'s option {name} is not in the table')
    for name in sorted(options - offered):
        problems.append(f'README.md: the table\'s option {name} is not one the engine offers')


def main():
    targets = make_targets()
    headings = {page: anchors(page) for page in PAGES}
    for page in PAGES:
        with open(os.path.join(ROOT, page), encoding='utf-8') as f:
            text = f.read()
        prose = re.sub(r'^```.*?^```', '', text, flags=re.M | re.S)
        prose = re.sub(r'`[^`\n]*`', '', prose)
        for m in re.finditer(r'!?\[[^\]]*\]\(([^)\s]+)\)', prose):
            target = m.group(1)
            if re.match(r'[a-z]+:', target):
                continue
            file, _, anchor = target.partition('#')
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), file)) if file else page
            if not os.path.exists(os.path.join(ROOT, resolved)):
                problems.append(f'{page}: the link {target} leads to no file')
                continue
            if anchor:
                if not resolved.endswith('.md'):
                    problems.append(f'{page}: the link {target} has an anchor into a file that is no page')
                elif anchor not in headings.get(resolved, anchors(resolved)):
                    problems.append(f'{page}: the link {target} names no heading of {resolved}')
        for command in command_texts(text):
            check_command(page, command, targets)
    readme = open(os.path.join(ROOT, 'README.md'), encoding='utf-8').read()
    if not re.search(r'^Bench signature: \d+ nodes$', readme, flags=re.M):
        problems.append('README.md: no "Bench signature: N nodes" line')
    # The manual page describes the options of the README's table, no more and no fewer.
    table = readme[readme.index('## Options'):]
    table = table[:table.index('\n\n', table.index('|'))]
    options = {row.split('|')[1].strip() for row in table.split('\n')[2:] if row.startswith('| ') and '---' not in row}
    options.discard('option')
    manual = open(os.path.join(ROOT, 'docs/marlet.6'), encoding='utf-8').read()
    section = manual[manual.index('.SH OPTIONS'):manual.index('.SH', manual.index('.SH OPTIONS') + 1)]
    described = set(re.findall(r'^\.TP\n\.B (.+)$', section, flags=re.M))
    for name in sorted(options - described):
        problems.append(f'docs/marlet.6: the option {name} of the README\'s table is not described')
    for name in sorted(described - options):
        problems.append(f'docs/marlet.6: the option {name} is not in the README\'s table')
    if ENGINE:
        check_engine(options)
    for p in problems:
        print(p)
    print(f'{len(PAGES)} pages checked: {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
