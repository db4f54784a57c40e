-- Opens a Dockerfile in headless Neovim with its built-in LSP client
-- attached to `kilnar server`, waits for the diagnostics and writes them,
-- one a line, to the output file; then changes the configuration, saves
-- the Dockerfile and writes whether the diagnostics followed.
--
--   KILNAR=... KILNAR_LSP_OUT=... nvim --headless -u NONE -i NONE -n -c 'luafile neovim_client.lua' Dockerfile
local out = assert(io.open(os.getenv('KILNAR_LSP_OUT'), 'w'))
local function finish(status)
  out:close()
  vim.cmd(status == 0 and 'qall!' or ('cquit! ' .. status))
end

local buffer = vim.api.nvim_get_current_buf()
local client = vim.lsp.start_client({
  name = 'kilnar',
  cmd = { os.getenv('KILNAR'), 'server' },
  root_dir = vim.fn.getcwd(),
})
if not client then
  out:write('the client did not start\n')
  finish(3)
  return
end
vim.lsp.buf_attach_client(buffer, client)

local arrived = vim.wait(30000, function() return #vim.diagnostic.get(buffer) > 0 end, 50)
if not arrived then
  out:write('no diagnostics arrived\n')
  finish(4)
  return
end
local lines = {}
for _, d in ipairs(vim.diagnostic.get(buffer)) do
  local lsp = d.user_data and d.user_data.lsp or {}
  table.insert(lines, string.format('%d:%d %s %s severity %d %s', d.lnum, d.col, d.source or lsp.source,
    d.code or lsp.code, d.severity, vim.split(d.message, '\n')[1]))
end
table.sort(lines)
for _, line in ipairs(lines) do out:write(line, '\n') end

-- Neovim 0.7 watches no files: saving the Dockerfile after the configuration
-- changed must be enough for the server to lint with it.
local config = assert(io.open('kilnar.toml', 'w'))
config:write('skip = ["DF001"]\n')
config:close()
vim.cmd('silent write')
local function has_df001()
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    local lsp = d.user_data and d.user_data.lsp or {}
    if (d.code or lsp.code) == 'DF001' then return true end
  end
  return false
end
local relinted = vim.wait(30000, function() return not has_df001() end, 50)
out:write(string.format('after saving with DF001 skipped: %s, %d diagnostics\n',
  relinted and 'DF001 gone' or 'DF001 still shown', #vim.diagnostic.get(buffer)))
vim.lsp.stop_client(client)
vim.wait(5000, function() return vim.lsp.client_is_stopped(client) end, 50)
finish(0)
