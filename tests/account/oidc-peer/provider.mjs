// A real OpenID Connect provider (oidc-provider, certified) for the sign-in tests, on 127.0.0.1 only.
//
//   node provider.mjs [clientId] [lifetimeSeconds]
//
// Listens on an ephemeral port and prints one line, {"port":N,"issuer":"http://127.0.0.1:N"}. It stops
// by itself when its standard input closes (the test that started it has ended or died) and, whatever
// happens, after lifetimeSeconds (default 120).
//
// The application's client is registered as the application registers with a real provider: a native
// client, redirect URI "quendlewarrow://auth/callback", no client secret, PKCE with S256 required,
// scope "openid email". The login and consent pages are the provider's own (its development
// interactions): any login name and password sign in.
import http from 'node:http';
import Provider from 'oidc-provider';

const clientId = process.argv[2] || 'wexora-app';
const lifetimeSeconds = Number(process.argv[3] || 120);
const redirectUri = 'quendlewarrow://auth/callback';
// oidc-provider accepts a private-use scheme for a native client only in reverse-domain form (with a
// "."); the application's callback scheme has none and must stay exactly as the application sends it.
// So the client is registered with a dotted stand-in that passes that one check, and its redirect URIs
// are then set to the real callback below. Every other check (exact match at the authorization and the
// token endpoint, PKCE, state, nonce) runs unchanged.
const registeredStandIn = 'quendlewarrow.wexora-test://auth/callback';

const stop = (code) => process.exit(code);
setTimeout(() => stop(0), lifetimeSeconds * 1000).unref();
process.stdin.on('end', () => stop(0));
process.stdin.on('close', () => stop(0));
process.stdin.resume();

const server = http.createServer();
server.listen(0, '127.0.0.1', async () => {
  const { port } = server.address();
  const issuer = `http://127.0.0.1:${port}`;
  const provider = new Provider(issuer, {
    clients: [{
      client_id: clientId,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code'],
      response_types: ['code'],
      redirect_uris: [registeredStandIn],
    }],
    pkce: { required: () => true, methods: ['S256'] },
    scopes: ['openid', 'email'],
    claims: { openid: ['sub'], email: ['email', 'email_verified'] },
    findAccount: async (ctx, sub) => ({
      accountId: sub,
      claims: async () => ({ sub, email: `${sub}@example.test`, email_verified: true }),
    }),
    features: { devInteractions: { enabled: true } },
    cookies: { keys: ['wexora-oidc-peer-test-only'] },
  });
  const client = await provider.Client.find(clientId);
  client.redirectUris = [redirectUri];
  client.redirect_uris = [redirectUri];
  // Plain http on loopback: the provider must not insist on secure cookies.
  provider.proxy = false;
  provider.on('server_error', (ctx, err) => console.error('server_error', err));
  server.on('request', provider.callback());
  process.stdout.write(`${JSON.stringify({ port, issuer })}\n`);
});
