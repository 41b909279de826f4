<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" indent="yes" encoding="UTF-8"/>
  <xsl:template match="/capes">
    <taula>
      <xsl:for-each select="capa">
        <xsl:sort select="nom"/>
        <fila tipus="{@tipus}"><xsl:value-of select="nom"/> (<xsl:value-of select="fitxer"/>)</fila>
      </xsl:for-each>
    </taula>
  </xsl:template>
</xsl:stylesheet>
