#!/usr/bin/env python3
"""The Python module's reference as a Markdown page of the reference manual
(make docs): every class, function, property and constant of the package, with
its signature and docstring, read from the package's type stubs and Python files
(python/kavrendol/), so the module need not be built.

    python_reference.py OUTPUT.md STUB_OR_MODULE.py...
"""

import ast
import sys


def signature(node, drop_self):
    args = node.args
    shown = []
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    for arg, default in zip(positional, defaults):
        if drop_self and arg.arg == "self":
            continue
        text = arg.arg + (f": {ast.unparse(arg.annotation)}" if arg.annotation else "")
        if default is not None:
            text += f" = {ast.unparse(default)}"
        shown.append(text)
    if args.vararg:
        shown.append("*" + args.vararg.arg)
    for arg, default in zip(args.kwonlyargs, args.kw_defaults):
        shown.append(arg.arg + (f" = {ast.unparse(default)}" if default is not None else ""))
    if args.kwarg:
        shown.append("**" + args.kwarg.arg)
    returns = f" -> {ast.unparse(node.returns)}" if node.returns else ""
    return f"{node.name}({', '.join(shown)}){returns}"


def doc(node):
    text = ast.get_docstring(node) or ""
    # Doxygen's Markdown: a paragraph as it stands, code kept apart.
    return "\n".join(line.replace("\\", "\\\\") for line in text.splitlines())


def public(name):
    return not name.startswith("_") or name == "__init__"


def describe_class(node, out):
    bases = ", ".join(ast.unparse(b) for b in node.bases)
    out.append(f"## class {node.name}" + (f" ({bases})" if bases else "") + "\n")
    out.append(doc(node) + "\n")
    seen = set()
    for item in node.body:
        if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)) and public(item.name):
            decorators = [ast.unparse(d) for d in item.decorator_list]
            if any(d.endswith(".setter") for d in decorators):
                out.append(f"- `{item.name}` can be set.\n")
                continue
            if item.name in seen:
                continue
            seen.add(item.name)
            kind = "property " if "property" in decorators else ""
            shown = item.name if kind else signature(item, drop_self=True)
            text = doc(item).replace("\n", " ")
            out.append(f"- {kind}`{shown}`" + (f": {text}" if text else "") + "\n")
    out.append("")


def describe(path, out):
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    constants = []
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and public(node.name):
            describe_class(node, out)
        elif isinstance(node, ast.FunctionDef) and public(node.name):
            out.append(f"## {signature(node, drop_self=False)}\n\n{doc(node)}\n")
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and public(node.target.id):
            constants.append(node.target.id)
    if constants:
        out.append("## Constants\n\n" + ", ".join(f"`{c}`" for c in constants) +
                   ": the panel's size and the named RGB565 colours.\n")


def main():
    output, *sources = sys.argv[1:]
    out = ["# The Python module {#python_reference}\n",
           "`import kavrendol` (python/kavrendol/): the panel, its canvas and the drawing calls from Python, and "
           "luma.core's device on the fast path. The tour of it is the Python section of the main page; "
           "`help(kavrendol.Panel)` shows the same in the interpreter.\n"]
    for path in sources:
        describe(path, out)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
