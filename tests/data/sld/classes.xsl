<?xml version="1.0"?>
<!-- One line per rule of the named layer $capa: the literal of its first equality, then the
     stroke colour, the fill colour and the stroke width of its line or polygon symbolizer. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:param name="capa"/>
  <xsl:template match="/">
    <xsl:for-each select="//*[local-name()='NamedLayer'][*[local-name()='Name'] = $capa]//*[local-name()='Rule']">
      <xsl:variable name="s" select=".//*[local-name()='LineSymbolizer' or local-name()='PolygonSymbolizer']"/>
      <xsl:value-of select=".//*[local-name()='PropertyIsEqualTo'][1]/*[local-name()='Literal']"/>
      <xsl:text>&#9;</xsl:text>
      <xsl:value-of select="$s/*[local-name()='Stroke']/*[@name='stroke']"/>
      <xsl:text>&#9;</xsl:text>
      <xsl:value-of select="$s/*[local-name()='Fill']/*[@name='fill']"/>
      <xsl:text>&#9;</xsl:text>
      <xsl:value-of select="$s/*[local-name()='Stroke']/*[@name='stroke-width']"/>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
