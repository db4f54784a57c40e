// Drives `kilnar server` with the JSON-RPC connection and protocol types of
// VS Code's own language client (vscode-jsonrpc, vscode-languageserver-protocol)
// and prints a transcript of what it answered.
//
//   node vscode_client.js KILNAR WORKSPACE
//
// WORKSPACE holds a Dockerfile. The client opens it, changes it, waits for
// the diagnostics of each version, asks for a hover and the code actions of
// a finding, applies the first action, and shuts the server down.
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

const server = childProcess.spawn(kilnar, ['server'], { cwd: workspace, stdio: ['pipe', 'pipe', 'inherit'] });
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
  say(`hover ${hover.contents.kind}: ${hover.contents.value.split('\n')[0]}`);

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
  describe(3, await diagnosticsOf(3));

  await connection.sendRequest(protocol.ShutdownRequest.type);
  await connection.sendNotification(protocol.ExitNotification.type);
  const status = await new Promise((resolve) => server.on('exit', (code) => resolve(code)));
  say(`server exit status ${status}`);
  process.stdout.write(lines.join('\n') + '\n');
  connection.dispose();
}

main().catch((error) => fail(String(error && error.stack || error)));
