// Drives `kilnar server` with the JSON-RPC connection and protocol types of
// VS Code's own language client (vscode-jsonrpc, vscode-languageserver-protocol)
// and prints a transcript of what it answered.
//
//   node vscode_client.js KILNAR WORKSPACE
//
// WORKSPACE holds a Dockerfile. The client opens it, changes it, waits for
// the diagnostics of each version, asks for a hover and the code actions of
// a finding, applies the first action, then the one action of a finding of
// the whole file, tries each editing feature on a text of two stages, and
// shuts the server down. The server is started as VS
// Code's language client starts it, with --stdio.
'use strict';
const childProcess = require('child_process');
const path = require('path');
const fs = require('fs');
const rpc = require('vscode-jsonrpc/node');
const protocol = require('vscode-languageserver-protocol');

const [kilnar, workspace] = process.argv.slice(2);
const file = path.join(workspace, 'Dockerfile');
const uri = 'file://' + file;
const lines = [];
const say = (text) => lines.push(text);

function fail(why) {
  process.stderr.write(`${why}\n`);
  process.exit(2);
}
setTimeout(() => fail('timed out'), 60000).unref();

const server = childProcess.spawn(kilnar, ['server', '--stdio'], { cwd: workspace, stdio: ['pipe', 'pipe', 'inherit'] });
const connection = rpc.createMessageConnection(
  new rpc.StreamMessageReader(server.stdout), new rpc.StreamMessageWriter(server.stdin));

// Each publish, by version; the waiters of versions not yet seen.
const published = new Map();
const waiting = new Map();
connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
  if (params.uri !== uri) fail(`a publish for ${params.uri}`);
  published.set(params.version, params.diagnostics);
  const waiter = waiting.get(params.version);
  if (waiter) waiter(params.diagnostics);
});
connection.onRequest(protocol.RegistrationRequest.type, () => null);
function diagnosticsOf(version) {
  if (published.has(version)) return Promise.resolve(published.get(version));
  return new Promise((resolve) => waiting.set(version, resolve));
}
function describe(version, diagnostics) {
  say(`version ${version}:`);
  for (const d of diagnostics) {
    const { start, end } = d.range;
    say(`  ${start.line}:${start.character}-${end.line}:${end.character} ${d.code} severity ${d.severity} ` +
        `${d.source} ${JSON.stringify(d.message.split('\n')[0])}`);
  }
}

async function main() {
  connection.listen();
  const init = await connection.sendRequest(protocol.InitializeRequest.type, {
    processId: process.pid,
    rootUri: 'file://' + workspace,
    workspaceFolders: [{ uri: 'file://' + workspace, name: 'workspace' }],
    capabilities: {
      textDocument: {
        hover: { contentFormat: ['markdown', 'plaintext'] },
        codeAction: { codeActionLiteralSupport: { codeActionKind: { valueSet: ['quickfix'] } } },
        publishDiagnostics: { versionSupport: true },
      },
      workspace: { didChangeWatchedFiles: { dynamicRegistration: true } },
    },
  });
  const caps = init.capabilities;
  say(`server ${init.serverInfo.name}: positionEncoding ${caps.positionEncoding}, sync ${caps.textDocumentSync.change}, ` +
      `hover ${caps.hoverProvider}, code actions ${caps.codeActionProvider.codeActionKinds.join(',')}`);
  await connection.sendNotification(protocol.InitializedNotification.type, {});

  const text = fs.readFileSync(file, 'utf8');
  await connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'dockerfile', version: 1, text },
  });
  describe(1, await diagnosticsOf(1));

  // Pins the base image: "latest" on line 0 becomes "22.04".
  const from = text.split('\n')[0];
  const tag = from.indexOf('latest');
  await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 2 },
    contentChanges: [{ range: { start: { line: 0, character: tag }, end: { line: 0, character: tag + 6 } }, text: '22.04' }],
  });
  const second = await diagnosticsOf(2);
  describe(2, second);

  const target = second.find((d) => d.code === 'DF015') || fail('no DF015 in version 2');
  const hover = await connection.sendRequest(protocol.HoverRequest.type, {
    textDocument: { uri }, position: target.range.start,
  });
  const hoverLines = hover.contents.value.split('\n');
  say(`hover ${hover.contents.kind}: ${hoverLines[0]}`);
  for (const line of hoverLines.filter((l) => l.startsWith('- '))) say(`  also ${line.slice(2)}`);

  const actions = await connection.sendRequest(protocol.CodeActionRequest.type, {
    textDocument: { uri }, range: target.range, context: { diagnostics: [target] },
  });
  for (const action of actions) {
    const edits = action.edit.changes[uri];
    say(`action ${action.kind} "${action.title}": insert at ${edits[0].range.start.line}:` +
        `${edits[0].range.start.character} ${JSON.stringify(edits[0].newText)}`);
  }
  const edit = actions[0].edit.changes[uri][0];
  await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 3 },
    contentChanges: [{ range: edit.range, text: edit.newText }],
  });
  const third = await diagnosticsOf(3);
  describe(3, third);

  // A finding of the whole file: only the file-wide comment reaches it.
  const whole = third.find((d) => d.code === 'DF036') || fail('no DF036 in version 3');
  const fileActions = await connection.sendRequest(protocol.CodeActionRequest.type, {
    textDocument: { uri }, range: whole.range, context: { diagnostics: [whole] },
  });
  for (const action of fileActions) say(`action ${action.kind} "${action.title}"`);
  await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 4 },
    contentChanges: [fileActions[0].edit.changes[uri][0]].map((e) => ({ range: e.range, text: e.newText })),
  });
  describe(4, await diagnosticsOf(4));

  // The editing features, on a text of two stages.
  const staged = 'ARG BASE=debian:12\nfrom $BASE AS build  \nENV OUT=/out\nRUN make \\\n  $OUT\n' +
    'FROM build\nCOPY --from=build $OUT /app\n';
  await connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 5 }, contentChanges: [{ text: staged }],
  });
  await diagnosticsOf(5);
  const at = (line, character) => ({ textDocument: { uri }, position: { line, character } });
  const where = (r) => `${r.start.line}:${r.start.character}-${r.end.line}:${r.end.character}`;
  const symbols = await connection.sendRequest(protocol.DocumentSymbolRequest.type, { textDocument: { uri } });
  say(`symbols ${symbols.map((s) => `${s.name}(${(s.children || []).map((c) => c.name).join(',')})`).join(' ')}`);
  const folds = await connection.sendRequest(protocol.FoldingRangeRequest.type, { textDocument: { uri } });
  say(`folds ${folds.map((f) => `${f.startLine}-${f.endLine}`).join(' ')}`);
  const keywordItems = await connection.sendRequest(protocol.CompletionRequest.type, at(7, 0));
  say(`completion at a new line: ${keywordItems.length} items, FROM inserts ` +
      `${JSON.stringify(keywordItems.find((i) => i.label === 'FROM').textEdit.newText)}`);
  const stageItems = await connection.sendRequest(protocol.CompletionRequest.type, at(6, 12));
  say(`completion after --from=: ${stageItems.map((i) => i.label).join(',')}`);
  const keywordHover = await connection.sendRequest(protocol.HoverRequest.type, at(6, 1));
  say(`hover on COPY: ${keywordHover.contents.value.split('\n')[0]}`);
  const definition = await connection.sendRequest(protocol.DefinitionRequest.type, at(4, 4));
  say(`definition of $OUT: ${where(definition.range)}`);
  const refs = await connection.sendRequest(protocol.ReferencesRequest.type,
    { ...at(6, 14), context: { includeDeclaration: true } });
  say(`references of build: ${refs.map((r) => where(r.range)).join(' ')}`);
  const highlights = await connection.sendRequest(protocol.DocumentHighlightRequest.type, at(2, 5));
  say(`highlights of OUT: ${highlights.map((h) => `${where(h.range)}/${h.kind}`).join(' ')}`);
  const prepared = await connection.sendRequest(protocol.PrepareRenameRequest.type, at(1, 16));
  say(`prepare rename: ${prepared.placeholder} at ${where(prepared.range)}`);
  const renamed = await connection.sendRequest(protocol.RenameRequest.type, { ...at(1, 16), newName: 'builder' });
  say(`rename edits: ${renamed.changes[uri].map((e) => `${where(e.range)}=${e.newText}`).join(' ')}`);
  try {
    await connection.sendRequest(protocol.PrepareRenameRequest.type, at(3, 1));
    say('prepare rename on RUN: accepted');
  } catch (error) {
    say(`prepare rename on RUN: refused: ${error.message}`);
  }
  const formatted = await connection.sendRequest(protocol.DocumentFormattingRequest.type,
    { textDocument: { uri }, options: { tabSize: 4, insertSpaces: true } });
  say(`formatting: ${formatted.map((e) => `${where(e.range)}=${JSON.stringify(e.newText)}`).join(' ')}`);

  await connection.sendRequest(protocol.ShutdownRequest.type);
  await connection.sendNotification(protocol.ExitNotification.type);
  const status = await new Promise((resolve) => server.on('exit', (code) => resolve(code)));
  say(`server exit status ${status}`);
  process.stdout.write(lines.join('\n') + '\n');
  connection.dispose();
}

main().catch((error) => fail(String(error && error.stack || error)));
